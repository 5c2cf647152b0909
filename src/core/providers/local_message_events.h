#pragma once

// The client's own stream of message changes: the message view publishes the local effect of its
// actions and their outcome here, as the server's message-updated and message-deleted events
// would carry them, so that holders see a change before the server's event arrives.
//
//   scope.read(qp::localMessageEventsProvider)->publish(
//       std::make_shared<const qp::MessageUpdatedEvent>(copy));
//   onLocalMessageEvents(ref, [weak](const ServerEventPtr& e) { ... });   // for this build

#include "platform/state/state.h"

#include <QObject>

#include <functional>
#include <memory>

namespace qp {

// Declared here rather than included: moc cannot read the models' enums.
class ServerEvent;
using ServerEventPtr = std::shared_ptr<const ServerEvent>;

// Broadcast and synchronous: every listener runs inside publish(), in the order it subscribed;
// nothing is kept for later listeners.
class LocalMessageEvents final : public QObject {
  Q_OBJECT

 public:
  void publish(const ServerEventPtr& event) {
    if (event) Q_EMIT eventPublished(event);
  }

 Q_SIGNALS:
  void eventPublished(const qp::ServerEventPtr& event);
};

// One stream for the whole scope; it lives as long as the scope.
inline const state::Provider<std::shared_ptr<LocalMessageEvents>> localMessageEventsProvider{
    "localMessageEventsProvider",
    [](state::Ref&) { return std::make_shared<LocalMessageEvents>(); }};

// Follows the local stream for as long as this build of the holder lives.
void onLocalMessageEvents(state::Ref& ref, std::function<void(const ServerEventPtr&)> onEvent);

}  // namespace qp
