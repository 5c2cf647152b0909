#include "core/providers/settings_controller.h"

#include "core/providers/events_providers.h"
#include "core/providers/session_providers.h"

using namespace Qt::StringLiterals;

namespace qp {

state::BuildResult<Settings> SettingsController::build(state::Ref& ref) {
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
  QuillpostApi& api = requireApi(api_);
  std::optional<Settings> kept;
  if (const auto* value = current()) kept = *value;
  setData(settings);
  auto saving = api.updateSettings(settings);
  std::optional<Settings> answer;
  std::exception_ptr error;
  try {
    answer = co_await saving;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (self->isLive() && kept) self->setData(*kept);
    std::rethrow_exception(error);
  }
  if (self->isLive()) self->setData(*answer);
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
