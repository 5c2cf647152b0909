#include "core/providers/events_providers.h"

#include "core/providers/session_providers.h"

namespace qp {

QObject* buildContext(state::Ref& ref) {
  auto* context = new QObject;
  ref.onDispose([context] { delete context; });
  return context;
}

std::shared_ptr<EventsClient> buildEventsClient(state::Ref& ref) {
  const SessionState state = ref.watch(sessionProvider);
  const StoredSession& session = requireSession(state);
  auto client =
      std::make_shared<EventsClient>(SessionController::expiryFor(ref.scope(), session),
                                     session.serverUrl, session.token, ref.scope().timers());
  client->start();
  ref.onDispose([client] {
    // Kept alive until its streams have ended.
    client->close().then([client] {}).detach();
  });
  return client;
}

void followConnectionState(state::Ref& ref, state::Emitter<EventsConnectionState> emit) {
  auto client = ref.watch(eventsClientProvider);
  emit.emit(client->connectionState());
  QObject::connect(client.get(), &EventsClient::connectionStateChanged, buildContext(ref),
                   [emit](EventsConnectionState next) { emit.emit(next); });
}

void onEvents(state::Ref& ref, std::function<void(const ServerEventPtr&)> onEvent) {
  auto client = ref.watch(eventsClientProvider);
  QObject::connect(client.get(), &EventsClient::eventReceived, buildContext(ref),
                   [onEvent = std::move(onEvent)](const ServerEventPtr& event) { onEvent(event); });
}

}  // namespace qp
