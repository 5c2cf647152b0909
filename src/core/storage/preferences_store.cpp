/*
 * Loads one JSON object from disk when the store is opened, answers reads from that copy in memory
 * and writes the whole object back after a change. Reads and changes check their key against the
 * allowed set first, so a mistyped key throws before memory or disk is touched. A change edits the
 * object and goes through scheduleWrite, which queues one writeFile and hands its future to the
 * callers that arrive before it runs. When the file write fails the future is rejected but memory
 * keeps the change, so the next write carries it again.
 */
#include "core/storage/preferences_store.h"

#include "core/storage/owner_only_file.h"
#include "platform/async/run_later.h"
#include "platform/os/app_folders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace qp {

namespace {

// Far more than the program ever writes: a larger file is damaged, and reading it whole would
// take that much memory and more.
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

QJsonObject readValues(const QString& filePath) {
  QFile file(filePath);
  // A first start has no file yet; leaving here keeps that case out of the log, where a failed
  // open would be reported.
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning().noquote() << u"Quillpost: could not read the preferences (%1)"_s.arg(
        file.errorString());
    return {};
  }
  // Tested before readAll so that an oversized file is never loaded: 33,554,432 bytes still pass,
  // one more is refused.
  if (file.size() > kMaxFileBytes) {
    qWarning().noquote() << u"Quillpost: could not read the preferences (larger than %1 MB)"_s.arg(
        kMaxFileBytes / (1024 * 1024));
    return {};
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  // A file holding just an array parses without an error, so the kind is tested too, and that case
  // needs a reason of its own because the parser has none to give.
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    const QString reason =
        error.error != QJsonParseError::NoError ? error.errorString() : u"not a JSON object"_s;
    qWarning().noquote() << u"Quillpost: could not read the preferences (%1)"_s.arg(reason);
    return {};
  }
  return document.object();
}

}  // namespace

QString preferencesFilePath(const os::AppFolders& folders) {
  return QDir(folders.data).filePath(u"preferences.json"_s);
}

const QStringList& preferenceKeys() {
  static const QStringList keys = {
      u"prefs.themeMode"_s,
      u"prefs.swipeLeft"_s,
      u"prefs.swipeRight"_s,
      u"prefs.density"_s,
      u"prefs.conversationView"_s,
      u"prefs.lastLocation"_s,
      u"cache.accounts"_s,
      u"cache.tags"_s,
      u"cache.inbox"_s,
      u"session.insecureFallback"_s,
      u"session.lastServerUrl"_s,
      u"search.recent"_s,
      u"notifications.enabled"_s,
      u"push.refusal"_s,
      u"outbox.announcedFailures"_s,
  };
  return keys;
}

Future<std::shared_ptr<PreferencesStore>> PreferencesStore::open(QString filePath,
                                                                 QStringList allowedKeys) {
  // Has to come before the next statement, which moves filePath away.
  QJsonObject values = readValues(filePath);
  return ready(std::make_shared<PreferencesStore>(Private{}, std::move(filePath),
                                                  std::move(allowedKeys), std::move(values)));
}

// The object must be owned by a shared_ptr, as open arranges with make_shared: scheduleWrite calls
// shared_from_this, which throws std::bad_weak_ptr without an owner.
PreferencesStore::PreferencesStore(Private, QString filePath, QStringList allowedKeys,
                                   QJsonObject values)
    : filePath_(std::move(filePath)),
      allowedKeys_(allowedKeys.begin(), allowedKeys.end()),
      values_(std::move(values)) {}

void PreferencesStore::requireAllowed(const QString& key) const {
  if (!allowedKeys_.contains(key)) {
    throw std::logic_error("Preference key not allowed: " + key.toStdString());
  }
}

bool PreferencesStore::contains(const QString& key) const {
  requireAllowed(key);
  return values_.contains(key);
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
  requireAllowed(key);
  // An absent key gives an undefined value, which fails the kind test below just as a number
  // would.
  const QJsonValue value = values_.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
  requireAllowed(key);
  const QJsonValue value = values_.value(key);
  if (!value.isBool()) return std::nullopt;
  return value.toBool();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
  requireAllowed(key);
  const QJsonValue value = values_.value(key);
  if (!value.isArray()) return std::nullopt;
  QStringList list;
  for (const QJsonValue& item : value.toArray()) {
    // One element of another kind discards the whole list: ["a", 1] gives none, not ["a"]. An
    // empty array gives an empty list.
    if (!item.isString()) return std::nullopt;
    list.append(item.toString());
  }
  return list;
}

Future<void> PreferencesStore::setString(const QString& key, const QString& value) {
  return store(key, value);
}

Future<void> PreferencesStore::setBool(const QString& key, bool value) {
  return store(key, value);
}

Future<void> PreferencesStore::setStringList(const QString& key, const QStringList& value) {
  return store(key, QJsonArray::fromStringList(value));
}

Future<void> PreferencesStore::remove(const QString& key) {
  requireAllowed(key);
  values_.remove(key);
  return scheduleWrite();
}

Future<void> PreferencesStore::store(const QString& key, const QJsonValue& value) {
  requireAllowed(key);
  values_.insert(key, value);
  return scheduleWrite();
}

// Three changes before the queued write runs make one promise and one file write: the first
// creates both, the other two take the same future, and the file gets all three values. The
// captured pointer keeps the store alive until the write has run.
Future<void> PreferencesStore::scheduleWrite() {
  if (!pendingWrite_) {
    pendingWrite_.emplace();
    runLater([self = shared_from_this()] { self->writeFile(); });
  }
  return pendingWrite_->future();
}

void PreferencesStore::writeFile() {
  Promise<void> done = *pendingWrite_;
  // Copied first, then cleared before the promise settles, so that a change made from then on
  // starts a new write instead of joining a finished one.
  pendingWrite_.reset();
  // The file holds cached mail (senders, subjects) and the server address.
  const std::optional<QString> failure =
      writeOwnerOnlyFile(filePath_, QJsonDocument(values_).toJson());
  if (!failure) {
    done.resolve();
    return;
  }
  // Callers that shared this write get the same failure, whichever key they changed.
  done.reject(std::make_exception_ptr(
      std::runtime_error("could not write the preferences (" + failure->toStdString() + ")")));
}

}  // namespace qp
