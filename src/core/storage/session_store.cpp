/*
 * Saves, loads and clears a session, kept as JSON text under one key of the secure store, with the
 * last server address under a preferences key. Loading asks the secure store first and looks for a
 * plain copy in the preferences only when that has nothing; a plain copy found is then saved by
 * the same path as a normal save. The work is done in free coroutines that own their arguments, so
 * they do not depend on the SecureSessionStore staying alive.
 */
#include "core/storage/session_store.h"

#include "core/models/record.h"
#include "core/storage/preferences_store.h"
#include "platform/async/exception_message.h"
#include "platform/os/secure_storage.h"

#include <QDebug>
#include <QSysInfo>

namespace qp {

namespace {

const QString kSecureKey = QStringLiteral("quillpost.session");
const QString kPlainCopy = QStringLiteral("session.insecureFallback");
const QString kLastServerUrl = QStringLiteral("session.lastServerUrl");

// Addresses are written fully encoded; earlier versions wrote them decoded ("/a b"), which only
// the tolerant reading takes back.
std::optional<QUrl> readAddress(const QString& text) {
  for (const QUrl::ParsingMode mode : {QUrl::StrictMode, QUrl::TolerantMode}) {
    const QUrl url(text, mode);
    if (url.isValid() && !url.isRelative() && !url.host().isEmpty()) return url;
  }
  return std::nullopt;
}

StoredSession decode(const QString& text) {
  return StoredSession::fromJson(json::parseText(text.toStdString()));
}

// The order matters: the plain copy goes only after the secure write has succeeded, so a failed
// write never costs the last copy of the session. A failure in a later step still fails the save,
// although the session is already in the secure store.
Future<void> saveSession(std::shared_ptr<PreferencesStore> preferences,
                         std::shared_ptr<os::SecureStorage> secure, StoredSession session) {
  const QString text = json::toQString(session.toJson().dump());
  auto written = secure->write(kSecureKey, text);
  co_await written;
  auto plainRemoved = preferences->remove(kPlainCopy);
  co_await plainRemoved;
  auto remembered =
      preferences->setString(kLastServerUrl, session.serverUrl.toString(QUrl::FullyEncoded));
  co_await remembered;
}

Future<std::optional<StoredSession>> loadSession(
    std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<os::SecureStorage> secure,
    SecureSessionStore::ProtectPreferencesFile protect) {
  auto secureRead = secure->read(kSecureKey);
  const std::optional<QString> secureText = co_await secureRead;
  // A secure entry that cannot be decoded fails the load; it does not fall back to the plain copy.
  if (secureText) co_return decode(*secureText);

  const std::optional<QString> plainText = preferences->getString(kPlainCopy);
  if (!plainText) co_return std::nullopt;
  // Awaited before the plain copy is decoded or moved, so a failure here fails the load and leaves
  // that copy in place.
  auto protectedFile = protect();
  co_await protectedFile;
  const StoredSession session = decode(*plainText);

  // A token must not stay on disk in the clear: move it now. Should that fail, the session is
  // still good for this run and the move is tried again at the next start.
  auto moved = saveSession(preferences, secure, session);
  // A failure of the save surfaces at this wait and ends as a log line; failures of the earlier
  // steps reach the caller.
  try {
    co_await moved;
  } catch (...) {
    qWarning().noquote() << QStringLiteral(
                                "Quillpost: could not move the session into the secure store (%1)")
                                .arg(exceptionMessage(std::current_exception()));
  }
  co_return session;
}

Future<void> clearSession(std::shared_ptr<PreferencesStore> preferences,
                          std::shared_ptr<os::SecureStorage> secure) {
  auto removed = secure->remove(kSecureKey);
  co_await removed;
  // A plain copy left behind would be found by the next load and bring the session back. It is not
  // reached when removing the secure entry fails.
  auto plainRemoved = preferences->remove(kPlainCopy);
  co_await plainRemoved;
}

}  // namespace

StoredSession StoredSession::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  const std::optional<QUrl> url = readAddress(r.string("serverUrl"));
  if (!url) throw JsonReadError("serverUrl", JsonReadError::Problem::wrongType);
  return StoredSession{
      .serverUrl = *url,
      .token = r.string("token"),
      .user = r.record<User>("user"),
  };
}

// The address is written encoded, "/a b" as "/a%20b", so that the strict pass of readAddress
// accepts it.
Json StoredSession::toJson() const {
  return json::ObjectWriter()
      .add("serverUrl", serverUrl.toString(QUrl::FullyEncoded))
      .add("token", token)
      .add("user", user)
      .take();
}

// Only the token's name is passed on, so its value cannot appear in the text.
QString StoredSession::toString() const {
  return DiagnosticText(u"StoredSession")
      .field(u"serverUrl", serverUrl.toString())
      .hidden(u"token")
      .field(u"user", user)
      .text();
}

SecureSessionStore::SecureSessionStore(std::shared_ptr<PreferencesStore> preferences,
                                       std::shared_ptr<os::SecureStorage> secureStorage,
                                       ProtectPreferencesFile protectPreferencesFile)
    : preferences_(std::move(preferences)),
      secureStorage_(std::move(secureStorage)),
      protectPreferencesFile_(std::move(protectPreferencesFile)) {}

Future<std::optional<StoredSession>> SecureSessionStore::load() {
  return loadSession(preferences_, secureStorage_, protectPreferencesFile_);
}

Future<void> SecureSessionStore::save(const StoredSession& session) {
  return saveSession(preferences_, secureStorage_, session);
}

Future<void> SecureSessionStore::clear() {
  return clearSession(preferences_, secureStorage_);
}

// A stored text that is no usable address reads as none, like an absent one.
std::optional<QUrl> SecureSessionStore::lastServerUrl() const {
  const std::optional<QString> text = preferences_->getString(kLastServerUrl);
  if (!text) return std::nullopt;
  return readAddress(*text);
}

QString defaultDeviceName(const QString& hostName) {
  return hostName + QStringLiteral(" (windows)");
}

QString defaultDeviceName() {
  return defaultDeviceName(QSysInfo::machineHostName());
}

}  // namespace qp
