#pragma once

// Where the push set-up of the mobile platform stands, for the settings screen.

#include "platform/state/state.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qp {

enum class NotificationPlatform { android, desktop, unsupported };

enum class PushState {
  inactive,
  connecting,
  noDistributor,
  chooseDistributor,
  registered,
  failed,
  refused
};

struct PushStatus {
  PushState state = PushState::inactive;
  std::optional<QString> distributor;
  QStringList distributors;
  std::optional<QString> error;

  // For distributor and error, a function yields the new value, so they can be cleared.
  struct Changes {
    std::optional<PushState> state;
    std::function<std::optional<QString>()> distributor;
    std::function<std::optional<QString>()> error;
  };
  PushStatus copyWith(const Changes& changes) const;

  friend bool operator==(const PushStatus&, const PushStatus&) = default;
};

class PushStatusController final : public state::Notifier<PushStatus> {
 public:
  PushStatus build(state::Ref&) override { return {}; }
  void set(PushStatus status) { setState(std::move(status)); }
  PushStatus update(const std::function<PushStatus(const PushStatus&)>& change);
};

inline const state::NotifierProvider<PushStatusController> pushStatusProvider{
    "pushStatusProvider"};

// The name of a push distributor app for the user.
QString distributorName(const std::optional<QString>& distributor = std::nullopt);

}  // namespace qp
