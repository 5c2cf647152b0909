#pragma once

// Paths of the client's pages, and the argument of the compose page.
//
//   router->go(qp::Routes::tag(tag.id));               // "/tag/<id, one encoded segment>"
//   router->push(qp::Routes::compose, qp::ComposeArgs{.mode = qp::ComposeMode::reply,
//                                                     .messageId = id});

#include "core/models/message_query.h"
#include "core/models/outbox.h"
#include "platform/router/route.h"

#include <QString>
#include <optional>

namespace qp {

enum class ComposeMode { newMessage, reply, replyAll, forward, editDraft };

struct ComposeArgs {
  ComposeMode mode = ComposeMode::newMessage;
  std::optional<QString> messageId;  // answered, forwarded or edited
  std::optional<ComposeInput> prefill;

  // The compose page loads the message only without a prefill, for a mode that answers,
  // forwards or edits, and with a message id.
  bool loadsMessage() const;

  friend bool operator==(const ComposeArgs&, const ComposeArgs&) = default;
};

// The compose argument a route carries, or a new empty message without one.
ComposeArgs composeArgsOf(const nav::RouteState& state);

// Ids go into a path as one percent-encoded segment, so a "/" or "?" inside an id can never
// reach another route; the router decodes them when it matches.
struct Routes {
  static inline const QString inbox = QStringLiteral("/view/inbox");
  static inline const QString login = QStringLiteral("/login");
  static inline const QString outbox = QStringLiteral("/outbox");
  static inline const QString compose = QStringLiteral("/compose");
  static inline const QString settings = QStringLiteral("/settings");

  static QString view(MailView view);
  static QString tag(const QString& id);
  static QString account(const QString& id);
  static QString message(const QString& id);
  static QString editAccount(const QString& id);
  static QString search(const std::optional<QString>& q = std::nullopt);
  static bool isList(const QString& path);
};

// The list of a list route, from its path parameters.
MessageQuery queryForListRoute(const nav::RouteState& state);

}  // namespace qp
