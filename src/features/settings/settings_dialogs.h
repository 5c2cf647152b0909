#pragma once

// What the settings screen does on the server: saving the settings with feedback, the server's
// health, the change-password dialog and the two retention dialogs.

#include "core/api/quillpost_api.h"
#include "core/models/auth.h"
#include "core/models/settings.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace qp {

class HealthController final : public state::AsyncNotifier<Health> {
 public:
  state::BuildResult<Health> build(state::Ref& ref) override;

 private:
  std::shared_ptr<QuillpostApi> api_;
};

// Loaded once per session; dropped when nothing reads it.
inline const state::AsyncNotifierProvider<HealthController> serverHealthProvider{
    "serverHealthProvider", state::Lifetime::AutoDispose};

// Saves the whole settings value, shown at once. A refusal puts the old value back and, while
// `context` is shown, says "Not saved: " and why. Never fails.
Future<void> saveSettings(QWidget* context, state::Scope& scope, Settings settings);

// How many messages in Recently deleted a retention of `days` would purge now.
Future<int> countPurgedByRetention(std::shared_ptr<QuillpostApi> api, int days,
                                   Timestamp now = Timestamp::now());

// "1 day", "7 days".
QString daysText(int days);

// The texts of the question before a shorter retention, for a count still running (none), a
// failed one (`failure`) or a known one.
struct ShorterRetentionTexts {
  QString title;
  QString text;
  QString confirm;
  bool danger = true;
};
ShorterRetentionTexts shorterRetentionTexts(int days, std::optional<int> count,
                                            std::optional<QString> failure);

// Answers the chosen number of days, or none when cancelled.
Future<std::optional<int>> showRetentionDialog(QWidget* context, int days);
// True only when the user confirms; the count runs already and is only shown.
Future<bool> showShorterRetentionDialog(QWidget* context, int days, Future<int> count);
Future<void> showChangePasswordDialog(QWidget* context, state::Scope& scope);

}  // namespace qp
