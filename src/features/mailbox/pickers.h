#pragma once

// The two pickers the mail actions ask, through holders that tests and later screens replace:
// the snooze time and the tags of several messages. The defaults here are small dialogs.
//
//   auto pick = scope.read(qp::snoozePickerProvider);
//   pick(this).then(this, [](std::optional<qp::Timestamp> until) { ... });   // none: cancelled

#include "core/models/timestamp.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace qp {

// The tags the user left or made checked, and those left mixed (on some messages, untouched).
struct TagPickerResult {
  QSet<QString> checked;
  QSet<QString> mixed;

  friend bool operator==(const TagPickerResult&, const TagPickerResult&) = default;
};

// A time in UTC, or none when the user cancels.
using SnoozePicker = std::function<Future<std::optional<Timestamp>>(QWidget* context)>;
// `initial`: the tags on every message; `partial`: those on some of them.
using TagPicker = std::function<Future<std::optional<TagPickerResult>>(
    QWidget* context, const QSet<QString>& initial, const QSet<QString>& partial)>;

// The ready-made snooze times for the local time `now`, in order: later today (or tonight),
// tomorrow, this weekend (Monday to Thursday only) and next week.
QList<std::pair<QString, QDateTime>> snoozePresets(const QDateTime& now);

// "Snooze until…" with the presets; answers the chosen time, none when dismissed.
Future<std::optional<Timestamp>> showSnoozePicker(QWidget* context,
                                                  std::optional<QDateTime> now = std::nullopt);
// A check list of the loaded tags: `initial` checked, `partial` mixed.
Future<std::optional<TagPickerResult>> showBulkTagPicker(QWidget* context, state::Scope& scope,
                                                         const QSet<QString>& initial = {},
                                                         const QSet<QString>& partial = {});

// Read, never watched; an override is what the actions then ask.
extern const state::Provider<SnoozePicker> snoozePickerProvider;
extern const state::Provider<TagPicker> tagPickerProvider;

}  // namespace qp
