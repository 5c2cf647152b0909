/*
 * Stores accounts, tags and the inbox's first page as JSON and reads them back as models. Accounts
 * and tags are entries of the preferences store, while the inbox page goes through the shared
 * InboxCacheFile. An inbox copy still found in the preferences is moved to that file by readInbox,
 * and writeInbox and clear drop it. Text that does not parse counts as no copy, so readers get
 * none instead of an exception.
 */
#include "core/storage/json_cache.h"

#include "core/storage/inbox_cache_file.h"
#include "core/storage/preferences_store.h"

#include <QDebug>

namespace qp {

namespace {

const QString kAccounts = QStringLiteral("cache.accounts");
const QString kTags = QStringLiteral("cache.tags");
const QString kInbox = QStringLiteral("cache.inbox");

// Holds both pointers by value, so the store and the file object outlive the suspensions between
// the removals.
Future<void> removeAll(std::shared_ptr<PreferencesStore> store,
                       std::shared_ptr<InboxCacheFile> inbox) {
  static const QString keys[] = {kAccounts, kTags, kInbox};
  for (const QString& key : keys) {
    auto removed = key == kInbox ? inbox->remove() : store->remove(key);
    co_await removed;
  }
  // The loop removed the inbox from its file only. An old copy left in the preferences would be
  // picked up by the next readInbox and moved back into the file.
  if (store->contains(kInbox)) {
    auto removed = store->remove(kInbox);
    co_await removed;
  }
}

// An exception_ptr shows its content only when rethrown; one not derived from std::exception is
// logged without a reason.
void logFailure(const char* what, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Quillpost cache: could not %1 (%2)")
                                .arg(QString::fromLatin1(what), QString::fromUtf8(e.what()));
  } catch (...) {
    qWarning().noquote() << QStringLiteral("Quillpost cache: could not %1").arg(
        QString::fromLatin1(what));
  }
}

// Covers the parser and the reader alike: valid JSON of the wrong shape is dropped too when the
// reader throws a std::exception. The stored text itself stays until it is next written or
// removed.
template <class Reader>
auto parsed(const QString& key, const std::string& text, Reader&& reader)
    -> std::optional<std::invoke_result_t<Reader&, const Json&>> {
  try {
    const Json value = json::parseText(text);
    return reader(value);
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("Quillpost cache: dropping %1 (%2)")
                                .arg(key, QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

}  // namespace

// The path of the inbox file is derived from store_, so store_ must be initialized before inbox_.
JsonCache::JsonCache(std::shared_ptr<PreferencesStore> store)
    : store_(std::move(store)), inbox_(InboxCacheFile::at(inboxCacheFilePath(store_->filePath()))) {}

template <class Reader>
auto JsonCache::read(const QString& key, Reader&& reader) const
    -> std::optional<std::invoke_result_t<Reader&, const Json&>> {
  const std::optional<QString> text = store_->getString(key);
  if (!text) return std::nullopt;
  return parsed(key, text->toStdString(), reader);
}

// Called on ordinary reads and writes, so it first checks that there is something to remove. The
// removal runs detached, and a failure is only logged.
void JsonCache::forgetOldInbox() const {
  if (!store_->contains(kInbox)) return;
  auto removing = store_->remove(kInbox);
  removing.onError([](std::exception_ptr error) { logFailure("drop the old inbox copy", error); })
      .detach();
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
  std::optional<QByteArray> text = inbox_->read();
  if (!text) {
    // Written by an earlier version into the preferences: moved once, then read from the file.
    const std::optional<QString> old = store_->getString(kInbox);
    if (!old) return std::nullopt;
    // The text is needed again for parsing below, so write gets a copy. A failed move is logged
    // and the caller still gets the page.
    text = old->toUtf8();
    auto moving = inbox_->write(*text);
    moving.onError([](std::exception_ptr error) { logFailure("move the inbox copy", error); })
        .detach();
    forgetOldInbox();
  }
  return parsed(kInbox, text->toStdString(),
                [](const Json& value) { return Paged<MessageSummary>::fromJson(value); });
}

Future<void> JsonCache::writeInbox(const Paged<MessageSummary>& page) const {
  // The new page replaces the old preferences copy, which would otherwise come back as the inbox
  // if the file were missing at a later start.
  forgetOldInbox();
  return inbox_->write(QByteArray::fromStdString(page.toJson().dump()));
}

Future<void> JsonCache::clear() const {
  return removeAll(store_, inbox_);
}

}  // namespace qp
