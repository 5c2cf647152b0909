#pragma once

// The user's mail accounts as the server holds and syncs them, and the records of adding one.

#include "core/models/enums.h"
#include "core/models/json.h"
#include "core/models/record.h"
#include "core/models/timestamp.h"

#include <QString>
#include <optional>

namespace qp {

// One IMAP or SMTP server of an account.
struct ServerSettings {
  QString host;
  int port = 0;
  Security security = Security::unknown;
  QString username;

  static ServerSettings fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const ServerSettings&, const ServerSettings&) = default;
  friend size_t qHash(const ServerSettings& s, size_t seed = 0) {
    return hashFields(seed, s.host, s.port, s.security, s.username);
  }
};

// How far a running sync has come.
struct SyncProgress {
  QString phase;  // the server's name of the step
  int done = 0;
  int total = 0;

  static SyncProgress fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const SyncProgress&, const SyncProgress&) = default;
  friend size_t qHash(const SyncProgress& p, size_t seed = 0) {
    return hashFields(seed, p.phase, p.done, p.total);
  }
};

struct Account {
  QString id;
  MailProvider provider = MailProvider::imap;
  QString email;
  std::optional<QString> displayName;  // the sender name on mail from this account
  QString label;                       // the account's name in the client
  QString color;                       // "#" and six hexadecimal digits
  int sortOrder = 0;
  AuthType authType = AuthType::unknown;
  ServerSettings imap;
  ServerSettings smtp;
  std::optional<QString> signature;
  AccountStatus status = AccountStatus::unknown;
  std::optional<QString> lastError;
  std::optional<Timestamp> lastSyncedAt;
  std::optional<SyncProgress> syncProgress;
  Timestamp createdAt;

  // Reordering is the only change made on the client.
  struct Changes {
    std::optional<int> sortOrder;
  };

  static Account fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;
  Account copyWith(const Changes& changes) const;

  friend bool operator==(const Account&, const Account&) = default;
};

size_t qHash(const Account& a, size_t seed = 0);

// The body of creating an account with password settings; only ever sent.
struct ImapAccountInput {
  MailProvider provider = MailProvider::imap;
  QString email;
  std::optional<QString> displayName;
  std::optional<QString> label;
  QString color;
  ServerSettings imap;
  ServerSettings smtp;
  QString password;  // exactly as typed

  Json toJson() const;
  // The password shows as "<hidden>".
  QString toString() const;

  friend bool operator==(const ImapAccountInput&, const ImapAccountInput&) = default;
};

// The server's suggestion of settings for an address.
struct AutoconfigResult {
  bool found = false;
  AutoconfigSource source = AutoconfigSource::unknown;
  MailProvider provider = MailProvider::imap;
  bool oauthAvailable = false;
  std::optional<ServerSettings> imap;
  std::optional<ServerSettings> smtp;
  std::optional<QString> notes;  // the server's remarks for the user

  static AutoconfigResult fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const AutoconfigResult&, const AutoconfigResult&) = default;
};

// The start of an OAuth sign-in: the provider's page to open and the attempt's state value.
struct OAuthStart {
  QString authUrl;
  QString state;

  static OAuthStart fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const OAuthStart&, const OAuthStart&) = default;
};

}  // namespace qp
