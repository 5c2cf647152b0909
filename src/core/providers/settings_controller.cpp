/*
 * Loads the user's settings, follows the server's events about them and shows a change before the
 * server has answered. Each save gets a rising round number, by which save tells late answers from
 * current ones and finds the value to fall back to. A deleted account is taken out of the shown
 * settings at once, and a quiet refresh then fetches the server's own view.
 */
#include "core/providers/settings_controller.h"

#include "core/providers/events_providers.h"
#include "core/providers/session_providers.h"
#include "platform/async/settled.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

state::BuildResult<Settings> SettingsController::build(state::Ref& ref) {
  // Held weakly, so the event listener does not keep the controller alive.
  std::weak_ptr<SettingsController> weak = self<SettingsController>();
  onEvents(ref, [weak](const ServerEventPtr& event) {
    if (auto self = weak.lock()) self->onEvent(event);
  });
  api_ = ref.watch(apiProvider);
  return fetch();
}

QString SettingsController::typeName() const {
  return u"SettingsController"_s;
}

Future<Settings> SettingsController::fetch() {
  return requireApi(api_).getSettings();
}

Future<void> SettingsController::save(Settings settings) {
  auto self = this->self<SettingsController>();
  // Comes before any change, so a call while signed out fails with the shown settings untouched.
  QuillpostApi& api = requireApi(api_);
  // With no save waiting, the value shown becomes the fallback. While one waits, the value shown
  // may still be refused and must not replace it.
  if (saving_.isEmpty()) {
    confirmed_ = current() ? std::optional<Settings>(*current()) : std::nullopt;
    confirmedRound_ = 0;
  }
  const quint64 round = ++lastRound_;
  saving_.append(round);
  setData(settings);
  auto saving = api.updateSettings(settings);
  const Settled<Settings> answer = co_await settled(saving);
  self->saving_.removeOne(round);
  // Answers may arrive out of order: once round 2 is confirmed, a late answer to round 1 fails 1 >
  // 2 and is dropped.
  if (answer.value && round > self->confirmedRound_) {
    self->confirmed_ = answer.value;
    self->confirmedRound_ = round;
  }
  // Each save carries the whole object, so a later one still on its way holds this change
  // too: its answer decides. Otherwise the value the server last confirmed shows.
  const bool laterOnItsWay = std::any_of(self->saving_.cbegin(), self->saving_.cend(),
                                         [round](quint64 other) { return other > round; });
  if (self->isLive() && !laterOnItsWay && self->confirmed_) self->setData(*self->confirmed_);
  if (answer.error) std::rethrow_exception(answer.error);
}

void SettingsController::forgetAccount(const QString& id) {
  const auto* settings = current();
  if (settings && settings->defaultAccountId == id)
    setData(settings->copyWith({.defaultAccountId = std::nullopt}));
  refreshQuietly();
}

void SettingsController::onEvent(const ServerEventPtr& event) {
  if (const auto* deleted = event->as<AccountDeletedEvent>()) {
    forgetAccount(deleted->id);
  } else if (const auto* updated = event->as<SettingsUpdatedEvent>()) {
    setData(updated->settings);
  } else if (event->as<ReconnectedEvent>()) {
    refreshQuietly();
  }
}

}  // namespace qp
