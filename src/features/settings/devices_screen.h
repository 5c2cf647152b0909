#pragma once

// The page of "/settings/devices": every device signed in to the server, this one first, with
// signing out one or all of the others.

#include "core/api/quillpost_api.h"
#include "core/models/device.h"
#include "platform/async/future.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QList>
#include <QWidget>
#include <memory>

namespace qp {

struct PageFrame;

namespace ui {
class FocusKeeper;
}

class SessionsController final : public state::AsyncNotifier<QList<Session>> {
 public:
  state::BuildResult<QList<Session>> build(state::Ref& ref) override;
  // This device first, then the most recently seen.
  static QList<Session> sorted(QList<Session> sessions);

 private:
  std::shared_ptr<QuillpostApi> api_;
};

inline const state::AsyncNotifierProvider<SessionsController> sessionsProvider{
    "sessionsProvider", state::Lifetime::AutoDispose};

// "Active now", "Active 5 minutes ago", "Active yesterday", "Active Mar 5, 2025".
QString describeLastSeen(Timestamp lastSeenAt, const QString& locale, Timestamp now = Timestamp::now());
QString platformLabel(DevicePlatform platform);
// The device's name, or for a session without one "Android device", "Unnamed device".
QString deviceTitle(const Session& session);

class DevicesScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit DevicesScreen(state::Scope& scope, QWidget* parent = nullptr);
  ~DevicesScreen() override;

  // Signs out the sessions one after the other after asking; the list reloads afterwards.
  Future<void> revoke(QList<Session> sessions);
  // What the pull to reload does.
  Future<void> reload();

 private:
  void render();
  QWidget* tile(const Session& session);

  state::Scope& scope_;
  PageFrame* frame_;
  ui::FocusKeeper* keeper_;
  QWidget* body_ = nullptr;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
