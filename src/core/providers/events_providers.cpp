#include "core/providers/events_providers.h"

#include "core/providers/local_message_events.h"
#include "core/providers/session_providers.h"
#include "platform/async/first_frame.h"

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
  // Creating the socket loads the TLS backend: the window's first frame does not wait for it.
  afterFirstFrame([weak = std::weak_ptr<EventsClient>(client)] {
    if (const auto live = weak.lock()) live->start();
  });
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

void SessionEventBus::publish(const ServerEventPtr& event, EventOrigin origin) {
  if (!event) return;
  // A listener may end the session, and with it the last other reference to this bus.
  const auto keep = weak_from_this().lock();
  Q_EMIT eventPublished(event, origin);
}

std::shared_ptr<SessionEventBus> buildSessionEvents(state::Ref& ref) {
  requireSession(ref.watch(sessionProvider));  // "Not logged in", as the clients say it
  auto client = ref.watch(eventsClientProvider);
  auto bus = std::make_shared<SessionEventBus>();
  bus->follow(client.get(), &EventsClient::eventReceived, EventOrigin::server);
  // Local sources of the session join here, one line each.
  bus->follow(ref.watch(localMessageEventsProvider).get(), &LocalMessageEvents::eventPublished,
              EventOrigin::local);
  return bus;
}

void onSessionEvents(state::Ref& ref,
                     std::function<void(const ServerEventPtr&, EventOrigin)> onEvent) {
  auto bus = ref.watch(sessionEventsProvider);
  QObject::connect(bus.get(), &SessionEventBus::eventPublished, buildContext(ref),
                   [onEvent = std::move(onEvent)](const ServerEventPtr& event,
                                                  EventOrigin origin) { onEvent(event, origin); });
}

void onEvents(state::Ref& ref, std::function<void(const ServerEventPtr&)> onEvent) {
  onSessionEvents(ref, [onEvent = std::move(onEvent)](const ServerEventPtr& event,
                                                      EventOrigin origin) {
    if (origin == EventOrigin::server) onEvent(event);
  });
}

}  // namespace qp
