#pragma once

// The event stream client of the signed-in session, its connection state, the session's event
// bus, and the subscription of a holder to the session's events.
//
//   BuildResult<QList<Tag>> TagsController::build(state::Ref& ref) {
//     onEvents(ref, [weak = weakSelf()](const ServerEventPtr& e) { ... });   // for this build
//     ...
//   }
//   onSessionEvents(ref, [](const ServerEventPtr& e, EventOrigin from) { ... });  // local too

#include "core/api/events_client.h"
#include "core/models/server_event.h"
#include "core/providers/session_event_bus.h"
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

std::shared_ptr<SessionEventBus> buildSessionEvents(state::Ref& ref);
// The bus of the signed-in session: built with the event stream client, so it is new with every
// session and fails while signed out; local sources join it in buildSessionEvents.
inline const state::Provider<std::shared_ptr<SessionEventBus>> sessionEventsProvider{
    "sessionEventsProvider", buildSessionEvents};

// Follows the server's events of the session for as long as this build of the holder lives.
// Watches the session's bus, so the holder is rebuilt with every session and fails while
// signed out.
void onEvents(state::Ref& ref, std::function<void(const ServerEventPtr&)> onEvent);
// As onEvents, with the local changes too, each with its origin.
void onSessionEvents(state::Ref& ref,
                     std::function<void(const ServerEventPtr&, EventOrigin)> onEvent);

// A receiver for connections that end with the holder's current build.
QObject* buildContext(state::Ref& ref);

}  // namespace qp
