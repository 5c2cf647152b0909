#include "core/providers/counts_controller.h"

#include "core/providers/events_providers.h"
#include "core/providers/failure_text.h"
#include "core/providers/session_providers.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace qp {

state::BuildResult<Counts> CountsController::build(state::Ref& ref) {
  std::weak_ptr<CountsController> weak = self<CountsController>();
  ref.onDispose([weak] {
    if (auto self = weak.lock()) self->refreshTimer_.cancel();
  });
  onEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  api_ = ref.watch(apiProvider);
  timers_ = &ref.scope().timers();
  return requireApi(api_).getCounts();
}

void CountsController::scheduleRefresh() {
  // A controller built while signed out has nothing to refresh.
  if (!isLive() || !api_) return;
  std::weak_ptr<CountsController> weak = self<CountsController>();
  refreshTimer_ = timers_->singleShot(debounce, [weak] {
    auto self = weak.lock();
    if (!self || !self->isLive()) return;
    self->refreshNow()
        .onError([](std::exception_ptr error) {
          if (isCancelled(error)) return;  // rebuilt or disposed meanwhile
          qDebug().noquote() << u"Quillpost: counts refresh failed ("_s + failureText(error) + u')';
        })
        .detach();
  });
}

Future<void> CountsController::refreshNow() {
  auto self = this->self<CountsController>();
  auto loading = requireApi(api_).getCounts();
  const Counts counts = co_await guarded(self, loading);
  self->setData(counts);
}

void CountsController::onEvent(const ServerEventPtr& event) {
  switch (event->kind()) {
    case ServerEvent::Kind::messageCreated:
    case ServerEvent::Kind::messageUpdated:
    case ServerEvent::Kind::messageDeleted:
    case ServerEvent::Kind::messagesChanged:
    case ServerEvent::Kind::countsChanged:
    case ServerEvent::Kind::accountDeleted:
    case ServerEvent::Kind::tagDeleted:
    case ServerEvent::Kind::reconnected:
      scheduleRefresh();
      break;
    default:
      break;
  }
}

}  // namespace qp
