#pragma once

// The two pickers the mail actions ask, through holders that tests replace: the snooze time and
// the tags of several messages. Their defaults are the shared pickers of core/pickers.
//
//   auto pick = scope.read(qp::snoozePickerProvider);
//   pick(this).then(this, [](std::optional<qp::Timestamp> until) { ... });   // none: cancelled

#include "core/models/timestamp.h"
#include "core/pickers/tag_picker.h"
#include "core/pickers/time_pickers.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qp {

// A time in UTC, or none when the user cancels.
using SnoozePicker = std::function<Future<std::optional<Timestamp>>(QWidget* context)>;
// `initial`: the tags on every message; `partial`: those on some of them.
using TagPicker = std::function<Future<std::optional<TagPickerResult>>(
    QWidget* context, const QStringList& initial, const QStringList& partial)>;

// Read, never watched; an override is what the actions then ask. Defaults: showSnoozePicker and
// showBulkTagPicker.
extern const state::Provider<SnoozePicker> snoozePickerProvider;
extern const state::Provider<TagPicker> tagPickerProvider;

}  // namespace qp
