#pragma once

// The server's per-message answer to an action, and the effect an action has on the client's own
// copy of a message, shown at once before that answer comes.

#include "core/models/enums.h"
#include "core/models/json.h"
#include "core/models/message.h"
#include "core/models/record.h"
#include "core/models/timestamp.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qp {

struct ActionError {
  QString code;
  QString message;

  static ActionError fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const ActionError&, const ActionError&) = default;
  friend size_t qHash(const ActionError& e, size_t seed = 0) {
    return hashFields(seed, e.code, e.message);
  }
};

struct ActionResult {
  QString id;
  bool ok = false;
  std::optional<ActionError> error;
  std::optional<MessageSummary> message;  // the message as the server now holds it

  static ActionResult fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const ActionResult&, const ActionResult&) = default;
  friend size_t qHash(const ActionResult& r, size_t seed = 0) {
    return hashFields(seed, r.id, r.ok, r.error, r.message);
  }
};

// The client's copy of `message` after `action` taken at `now`; none when the message is gone.
// `snoozedUntil` serves snooze, `trashRetentionDays` delete, `tagIds` the three tag actions.
std::optional<MessageSummary> applyActionLocally(const MessageSummary& message,
                                                 MessageAction action, Timestamp now,
                                                 const std::optional<Timestamp>& snoozedUntil,
                                                 int trashRetentionDays,
                                                 const QStringList& tagIds = {});

}  // namespace qp
