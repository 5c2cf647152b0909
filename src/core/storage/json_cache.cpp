#include "core/storage/json_cache.h"

#include "core/storage/preferences_store.h"

#include <QDebug>

namespace qp {

namespace {

const QString kAccounts = QStringLiteral("cache.accounts");
const QString kTags = QStringLiteral("cache.tags");
const QString kInbox = QStringLiteral("cache.inbox");

Future<void> removeAll(std::shared_ptr<PreferencesStore> store) {
  static const QString keys[] = {kAccounts, kTags, kInbox};
  for (const QString& key : keys) {
    auto removed = store->remove(key);
    co_await removed;
  }
}

}  // namespace

JsonCache::JsonCache(std::shared_ptr<PreferencesStore> store) : store_(std::move(store)) {}

template <class Reader>
auto JsonCache::read(const QString& key, Reader&& reader) const
    -> std::optional<std::invoke_result_t<Reader&, const Json&>> {
  const std::optional<QString> text = store_->getString(key);
  if (!text) return std::nullopt;
  try {
    const Json value = json::parseText(text->toStdString());
    return reader(value);
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("Quillpost cache: dropping %1 (%2)")
                                .arg(key, QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

Future<void> JsonCache::write(const QString& key, const Json& value) const {
  return store_->setString(key, json::toQString(value.dump()));
}

std::optional<QList<Account>> JsonCache::readAccounts() const {
  return read(kAccounts,
              [](const Json& value) { return json::parseList(value, &Account::fromJson); });
}

Future<void> JsonCache::writeAccounts(const QList<Account>& accounts) const {
  return write(kAccounts, json::toJsonValue(accounts));
}

std::optional<QList<Tag>> JsonCache::readTags() const {
  return read(kTags, [](const Json& value) { return json::parseList(value, &Tag::fromJson); });
}

Future<void> JsonCache::writeTags(const QList<Tag>& tags) const {
  return write(kTags, json::toJsonValue(tags));
}

std::optional<Paged<MessageSummary>> JsonCache::readInbox() const {
  return read(kInbox, [](const Json& value) { return Paged<MessageSummary>::fromJson(value); });
}

Future<void> JsonCache::writeInbox(const Paged<MessageSummary>& page) const {
  return write(kInbox, page.toJson());
}

Future<void> JsonCache::clear() const {
  return removeAll(store_);
}

}  // namespace qp
