#pragma once

// The records of signing in to the server: the user, the answer of a sign-in, the server's
// sign-in status and its health report.

#include "core/models/enums.h"
#include "core/models/json.h"
#include "core/models/record.h"
#include "core/models/timestamp.h"

#include <QList>
#include <QString>

namespace qp {

struct User {
  QString id;
  QString username;
  Timestamp createdAt;

  static User fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const User&, const User&) = default;
  friend size_t qHash(const User& u, size_t seed = 0) {
    return hashFields(seed, u.id, u.username, u.createdAt);
  }
};

// The answer of setup, registration and sign-in.
struct AuthResult {
  QString token;  // the session's bearer token: never shown in a diagnostic text
  User user;

  static AuthResult fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const AuthResult&, const AuthResult&) = default;
  friend size_t qHash(const AuthResult& a, size_t seed = 0) {
    return hashFields(seed, a.token, a.user);
  }
};

// What the sign-in screen may offer: setting up a new server, registering, OAuth providers.
struct AuthStatus {
  bool setupRequired = false;
  bool registrationOpen = false;
  QString serverVersion;
  QList<MailProvider> oauthProviders;

  static AuthStatus fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const AuthStatus&, const AuthStatus&) = default;
  friend size_t qHash(const AuthStatus& s, size_t seed = 0) {
    return hashFields(seed, s.setupRequired, s.registrationOpen, s.serverVersion, s.oauthProviders);
  }
};

struct Health {
  QString status;
  QString db;
  QString version;

  static Health fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const Health&, const Health&) = default;
  friend size_t qHash(const Health& h, size_t seed = 0) {
    return hashFields(seed, h.status, h.db, h.version);
  }
};

}  // namespace qp
