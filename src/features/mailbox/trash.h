#pragma once

// The trash ("Recently deleted") extras: how long deleted mail is kept, the purge countdown of a
// row, and emptying the trash after asking.

#include "core/models/timestamp.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QString>
#include <optional>

class QWidget;

namespace qp {

// "Deleted mail is kept for 30 days (Settings), then permanently deleted from your provider."
QString trashBannerText(int retentionDays);

// The countdown line of a trashed row: "Deleted forever in 3 days", "Deleted forever soon", or
// that the server never deletes it by itself.
QString trashCountdown(const std::optional<Timestamp>& purgeAt, Timestamp now);
// Less than 24 hours left, or already past.
bool isPurgeUrgent(const std::optional<Timestamp>& purgeAt, Timestamp now);

// The question before emptying: the number of trashed messages, none while the counts are unknown.
QString emptyTrashMessage(const std::optional<int>& trashCount);
// "1 message deleted forever", "<n> messages deleted forever".
QString emptiedTrashText(int purged);

// Asks "Empty Recently deleted?" and, once confirmed, empties the trash on the server, says how
// many messages went and refreshes the trash list (if one is held) and the counts. Never fails.
Future<void> confirmEmptyTrash(QWidget* context, state::Scope& scope);

}  // namespace qp
