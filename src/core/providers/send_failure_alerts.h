#pragma once

// How the send-failure notices reach the desktop's notifications without the compose feature
// knowing the notification service: the application object fills these in; by default the
// window counts as in front and nothing is shown.
//
//   auto alerts = scope.read(qp::sendFailureAlertsProvider);
//   if (!alerts->windowInFront()) alerts->show(item).then(...);   // told once it is shown

#include "core/models/outbox.h"
#include "platform/state/state.h"

#include <QString>
#include <functional>
#include <memory>

namespace qp {

struct SendFailureAlerts {
  std::function<bool()> windowInFront = [] { return true; };
  // Settles once the notification is shown, or once none can be shown.
  std::function<Future<void>(const OutboxItem&)> show = [](const OutboxItem&) { return ready(); };
  std::function<void(const QString&)> dismiss = [](const QString&) {};
};

// Lives as long as the scope.
inline const state::Provider<std::shared_ptr<SendFailureAlerts>> sendFailureAlertsProvider{
    "sendFailureAlertsProvider", [](state::Ref&) { return std::make_shared<SendFailureAlerts>(); }};

}  // namespace qp
