#pragma once

#include "core/models/auth.h"
#include "core/models/json.h"
#include "platform/async/future.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace qp {

class PreferencesStore;
namespace os {
class SecureStorage;
}

// A signed-in session as it survives a restart.
struct StoredSession {
  QUrl serverUrl;
  QString token;  // never shown in a diagnostic text
  User user;

  // Fails with a JsonReadError (naming the key, never the value) when a key is missing or of the
  // wrong kind, or "serverUrl" is no address.
  static StoredSession fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const StoredSession&, const StoredSession&) = default;
  friend size_t qHash(const StoredSession& s, size_t seed = 0) {
    return hashFields(seed, s.serverUrl.toString(), s.token, s.user);
  }
};

class SessionStore {
 public:
  virtual ~SessionStore() = default;

  // None when no session is stored; fails when the store cannot be read or holds no session.
  virtual Future<std::optional<StoredSession>> load() = 0;
  virtual Future<void> save(const StoredSession& session) = 0;
  // Forgets the session; the last server address stays.
  virtual Future<void> clear() = 0;
  // The address of the last successful sign-in, at once.
  virtual std::optional<QUrl> lastServerUrl() const = 0;
};

// Keeps the session in the platform's secure store and the last server address in the
// preferences. An older plain copy in the preferences is read once, moved into the secure store
// at once and removed, so no token stays on disk in the clear. Catches nothing: every failure
// reaches the caller.
class SecureSessionStore final : public SessionStore {
 public:
  using ProtectPreferencesFile = std::function<Future<void>()>;

  SecureSessionStore(std::shared_ptr<PreferencesStore> preferences,
                     std::shared_ptr<os::SecureStorage> secureStorage,
                     ProtectPreferencesFile protectPreferencesFile);

  Future<std::optional<StoredSession>> load() override;
  Future<void> save(const StoredSession& session) override;
  Future<void> clear() override;
  std::optional<QUrl> lastServerUrl() const override;

 private:
  std::shared_ptr<PreferencesStore> preferences_;
  std::shared_ptr<os::SecureStorage> secureStorage_;
  ProtectPreferencesFile protectPreferencesFile_;
};

// The device name that setup, registration and sign-in send: "<host name> (windows)".
QString defaultDeviceName();
QString defaultDeviceName(const QString& hostName);

}  // namespace qp
