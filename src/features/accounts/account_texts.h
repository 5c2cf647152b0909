#pragma once

// The texts of accounts that the pages share, and the readings of the server's refusals.

#include "core/models/account.h"
#include "core/models/json.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

namespace qp {

// "Synced 3 minutes ago", from the local clock; "Not synced yet" without a time.
QString describeLastSync(const std::optional<Timestamp>& time, Timestamp now = Timestamp::now());
// "1,204 of 5,000 messages" while the total is known.
std::optional<QString> describeSyncProgress(const std::optional<SyncProgress>& progress);

// "Microsoft" for Outlook, "Google" for every other provider.
QString oauthProviderName(MailProvider provider);
// The user's text for an error code of the "oauth-complete" link.
QString describeOAuthError(const QString& code, MailProvider provider);

// Exactly one "@", no white space, and a dot inside the part after the "@".
bool isEmailAddress(const QString& text);
// A whole number from 1 to 65535, blanks around it allowed.
bool isValidPort(const QString& text);

// What a failed save of a new account shows.
struct SaveError {
  QString title;
  QString message;
  std::optional<QString> details;

  static SaveError from(std::exception_ptr failure);
  friend bool operator==(const SaveError&, const SaveError&) = default;
};
// The "path: message" lines of a validation refusal, or none.
std::optional<QString> validationDetails(const std::optional<Json>& details);

// The number of messages only the server's backup holds, when a removal was refused for them.
std::optional<int> backupOnlyMessages(std::exception_ptr error);

}  // namespace qp
