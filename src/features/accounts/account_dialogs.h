#pragma once

// Giving a password account a new password, and removing an account (with the question when
// some of its mail exists only in the server's backup).

#include "core/models/account.h"
#include "platform/async/future.h"

class QWidget;

namespace qp {

namespace state {
class Scope;
}

// Shows the dialog until it closes; on success, while `context` is shown, says so in a snack.
Future<void> showAccountPasswordDialog(QWidget* context, state::Scope& scope, Account account);

enum class BackupOnlyChoice { openRecentlyDeleted, removeAnyway };

// The text of the backup-only question for `count` messages.
QString backupOnlyText(const Account& account, int count);

// Confirms, then removes the account; asks again when mail would be lost. Every step after a
// wait stops once `page` is no longer shown.
Future<void> removeAccount(QWidget* page, state::Scope& scope, Account account);
Future<void> deleteAccount(QWidget* page, state::Scope& scope, Account account, bool force);

}  // namespace qp
