#pragma once

// The event stream client of the signed-in session, its connection state, and the subscription
// of a holder to the server's events.
//
//   BuildResult<QList<Tag>> TagsController::build(state::Ref& ref) {
//     onEvents(ref, [weak = weakSelf()](const ServerEventPtr& e) { ... });   // for this build
//     ...
//   }

#include "core/api/events_client.h"
#include "core/models/server_event.h"
#include "platform/state/state.h"

#include <functional>
#include <memory>

namespace qp {

std::shared_ptr<EventsClient> buildEventsClient(state::Ref& ref);
// The started client of the signed-in session; closed with its timers when the session changes.
// Building it while signed out fails with "Not logged in".
inline const state::Provider<std::shared_ptr<EventsClient>> eventsClientProvider{
    "eventsClientProvider", buildEventsClient};

void followConnectionState(state::Ref& ref, state::Emitter<EventsConnectionState> emit);
// The client's current connection state, then every state it publishes.
inline const state::StreamProvider<EventsConnectionState> eventsConnectionProvider{
    "eventsConnectionProvider", followConnectionState};

// Follows the session's server events for as long as this build of the holder lives. Watches
// the client, so the holder is rebuilt with every session and fails while signed out.
void onEvents(state::Ref& ref, std::function<void(const ServerEventPtr&)> onEvent);

// A receiver for connections that end with the holder's current build.
QObject* buildContext(state::Ref& ref);

}  // namespace qp
