#pragma once

// Ready-made times and a way to pick any date and time, for snoozing and for sending later.
// Every answer is an instant in UTC, or none when the user dismissed the picker.
//
//   auto asking = qp::showSnoozePicker(this);
//   const std::optional<qp::Timestamp> until = co_await asking;
//   auto later = qp::showTimePresetPicker(this, now, presets, u"Schedule send"_s);

#include "core/models/timestamp.h"
#include "platform/async/future.h"
#include "platform/ui/icons.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QWidget;

namespace qp {

// One entry of a time picker; the time is shown in local time.
struct TimePreset {
  ui::Icon icon = ui::Icon::None;
  QString label;
  QDateTime time;
};

// The snooze times for the local time `now`, in order: later today (or tonight), tomorrow, this
// weekend (Monday to Thursday only) and next week.
QList<std::pair<QString, QDateTime>> snoozePresets(const QDateTime& now);

// "Snooze until…" with the snooze presets; `now` defaults to the current time.
Future<std::optional<Timestamp>> showSnoozePicker(QWidget* context,
                                                  std::optional<QDateTime> now = std::nullopt);

// The entries and "Pick date & time": a dialog at most 400 wide in a wide window, a bottom sheet
// otherwise.
Future<std::optional<Timestamp>> showTimePresetPicker(QWidget* context, const QDateTime& now,
                                                      QList<TimePreset> entries,
                                                      const QString& title);

// The subtitle of an entry: the clock alone today, with the weekday within six days, else with
// the date. `locale` is a language tag ("en", "de").
QString formatPresetTime(const QDateTime& time, const QString& locale, const QDateTime& now,
                         bool use24Hour);

// A date (tomorrow selected, today to two years on), then a time (08:00 at first); answers a
// local time later than `now`, or none. A time not after `now` says so in a snack bar.
Future<std::optional<QDateTime>> pickDateTime(QWidget* context, const QDateTime& now);

}  // namespace qp
