/*
 * Connects a callback to the shared local stream, with the build context as receiver, so the
 * connection ends when Qt destroys that context.
 */
#include "core/providers/local_message_events.h"

#include "core/providers/events_providers.h"

namespace qp {

void onLocalMessageEvents(state::Ref& ref, std::function<void(const ServerEventPtr&)> onEvent) {
  auto stream = ref.watch(localMessageEventsProvider);
  QObject::connect(stream.get(), &LocalMessageEvents::eventPublished, buildContext(ref),
                   [onEvent = std::move(onEvent)](const ServerEventPtr& event) { onEvent(event); });
}

}  // namespace qp
