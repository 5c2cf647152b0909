/*
 * Offers preset times to put something off until, or a date and time of the user's own.
 * showSnoozePicker turns one moment into entries for showTimePresetPicker, which lists them in a
 * dialog or a bottom sheet. A preset row stores its time and closes the list; the last row covers
 * the list and runs pickDateTime, two dialogs in turn, whose answer closes the list the same way
 * or, if there is none, uncovers it. All of this works in local time, and the final result is
 * turned into UTC.
 */
#include "core/pickers/time_pickers.h"

#include "core/format/time_texts.h"
#include "core/pickers/date_picker.h"
#include "core/pickers/picker_row.h"
#include "core/pickers/time_picker.h"
#include "core/theme/breakpoints.h"
#include "core/widgets/feedback.h"
#include "platform/os/clock_settings.h"
#include "platform/os/date_formatter.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// The list's own result for a time taken. It has the same number as kOk, but each is compared only
// with the result of its own overlay.
constexpr int kChosen = 1;
constexpr int kPick = 2;
using ui::kCancel;
constexpr int kOk = 1;
constexpr qint64 kLatestDays = 730;

ui::Icon glyph(char16_t codepoint) {
  return static_cast<ui::Icon>(codepoint);
}
const ui::Icon kSchedule = glyph(0xe8b5);
const ui::Icon kSunrise = glyph(0xe1c6);
const ui::Icon kWeekend = glyph(0xe16b);
const ui::Icon kWork = glyph(0xe8f9);
const ui::Icon kCalendar = glyph(0xe935);

// Hours past the end of the day roll over into the next one.
QDateTime at(const QDate& date, int hour) {
  return QDateTime(date.addDays(hour / 24), QTime(hour % 24, 0));
}

// Matches the labels by their exact text, so a label reworded in snoozePresets has to be reworded
// here too, or its row falls through to the last icon.
ui::Icon snoozeIcon(const QString& label) {
  if (label == u"Later today" || label == u"Later tonight") return kSchedule;
  if (label == u"Tomorrow") return kSunrise;
  if (label == u"This weekend") return kWeekend;
  return kWork;
}

bool isShown(const QPointer<QWidget>& context) {
  return context && context->isVisible();
}

// The title, the entries and "Pick date & time". `onChosen` gets an entry's time, `onPick` the
// request for a date and a time.
QWidget* presetList(const QString& title, const QList<TimePreset>& entries, const QDateTime& now,
                    bool wide, std::function<void(const QDateTime&)> onChosen,
                    std::function<void()> onPick) {
  const ui::Theme& theme = ui::activeTheme();
  auto* content = new QWidget;
  content->setObjectName(u"qpTimePresetList"_s);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, wide ? 20 : 0, 0, 12);
  column->setSpacing(0);
  auto* heading = new ui::TextLabel(title, theme.text.titleLarge, content);
  heading->setContentsMargins(24, 0, 24, 8);
  column->addWidget(heading);
  const QString locale = dateLocale();
  // Read once for the whole list, so its rows agree on the clock format.
  const bool use24Hour = clockSettings().use24Hour();
  for (const TimePreset& entry : entries) {
    auto* icon = new ui::IconView(entry.icon, 24, &ui::ColorScheme::onSurfaceVariant);
    auto* row = new PickerRow(icon, entry.label,
                              formatPresetTime(entry.time, locale, now, use24Hour), content);
    // The row keeps its own copies of the time and the callback, as both outlive this call.
    QObject::connect(row, &QAbstractButton::clicked, row,
                     [onChosen, time = entry.time] { onChosen(time); });
    column->addWidget(row);
  }
  column->addWidget(pickerDivider(24, content));
  auto* calendar = new ui::IconView(kCalendar, 24, &ui::ColorScheme::onSurfaceVariant);
  auto* pick = new PickerRow(calendar, u"Pick date & time"_s, {}, content);
  QObject::connect(pick, &QAbstractButton::clicked, pick, [onPick] { onPick(); });
  column->addWidget(pick);
  column->addStretch();
  return content;
}

// The width limit applies to the dialog only; a bottom sheet ignores it.
ui::OverlayHandle showPanel(QWidget* context, QWidget* content, bool wide, int maxWidth) {
  if (!wide) return ui::showBottomSheet(context, content);
  ui::DialogSpec spec;
  spec.content = content;
  spec.maxMessageWidth = maxWidth;
  content->setMaximumWidth(maxWidth);
  return ui::showDialog(context, std::move(spec));
}

}  // namespace

// The entries for `now`, in local time. "This weekend" appears from Monday to Thursday only, so
// there are three or four.
QList<std::pair<QString, QDateTime>> snoozePresets(const QDateTime& now) {
  const QDateTime local = now.toLocalTime();
  const QDate today = local.date();
  QList<std::pair<QString, QDateTime>> presets;
  // Three hours on, on the hour, but not before the evening; past 21:00 that is tomorrow.
  const QDateTime later = std::max(at(today, local.time().hour() + 3), at(today, 18));
  // Minutes are dropped: 16:40 gives 19:00 today, 10:15 is raised to 18:00 today, and 22:30 gives
  // 01:00 tomorrow, which is the case labelled as tonight.
  presets.append({later.date() == today ? u"Later today"_s : u"Later tonight"_s, later});
  presets.append({u"Tomorrow"_s, at(today.addDays(1), 8)});
  const int weekday = today.dayOfWeek();  // Monday is 1
  // Saturday is day 6, so Thursday (4) adds two days and Monday (1) adds five.
  if (weekday <= 4) presets.append({u"This weekend"_s, at(today.addDays(6 - weekday), 9)});
  // The coming Monday, never today: a Monday adds seven days, a Sunday one, which is then the same
  // moment as "Tomorrow".
  presets.append({u"Next week"_s, at(today.addDays(8 - weekday), 8)});
  return presets;
}

QString formatPresetTime(const QDateTime& time, const QString& locale, const QDateTime& now,
                         bool use24Hour) {
  const QDateTime local = time.toLocalTime();
  const QString clock = os::DateFormatter::format(local, use24Hour ? u"Hm" : u"jm", locale);
  // Calendar days, so a clock change between the two never shifts the label.
  const qint64 days = now.toLocalTime().date().daysTo(local.date());
  if (days == 0) return clock;
  // Six days is the limit because the seventh has the same weekday name as today. Times further
  // off, and those on past days, get the full date below.
  if (days >= 1 && days <= 6) return os::DateFormatter::format(local, u"E", locale) + u' ' + clock;
  return os::DateFormatter::format(local, u"MMMEd", locale) + u", "_s + clock;
}

Future<std::optional<Timestamp>> showSnoozePicker(QWidget* context, std::optional<QDateTime> now) {
  // One moment serves for both the presets and their labels, so the two cannot disagree around
  // midnight.
  const QDateTime opened = now.value_or(QDateTime::currentDateTime());
  QList<TimePreset> entries;
  for (const auto& [label, time] : snoozePresets(opened))
    entries.append(TimePreset{snoozeIcon(label), label, time});
  return showTimePresetPicker(context, opened, std::move(entries), u"Snooze until\u2026"_s);
}

Future<std::optional<Timestamp>> showTimePresetPicker(QWidget* context, const QDateTime& now,
                                                      QList<TimePreset> entries,
                                                      const QString& title) {
  // Decided once, as the list's margins and the kind of overlay have to match.
  const bool wide = isWideLayout(context);
  // Shared with the callbacks, which run after this function has returned its future. The time is
  // stored before the list is closed, because the continuation on closed() reads it.
  auto chosen = std::make_shared<std::optional<QDateTime>>();
  // Starts empty: the callbacks need the handle while the content is built, before there is an
  // overlay to refer to. It is filled in once the panel is shown.
  auto handle = std::make_shared<ui::OverlayHandle>();
  QPointer<QWidget> caller(context);
  QWidget* content = presetList(
      title, entries, now, wide,
      [chosen, handle](const QDateTime& time) {
        *chosen = time;
        handle->close(kChosen);
      },
      [chosen, handle, caller, now]() {
        // The date and the time stand in for the list, under the one scrim; the list comes back
        // unless they answer a time.
        handle->setCovered(true);
        auto picking = pickDateTime(caller ? caller.data() : handle->panel(), now);
        picking
            .then([chosen, handle](const std::optional<QDateTime>& time) {
              // The list may have been closed while the dialogs were open; then there is nothing
              // left to uncover or close.
              if (!handle->panel()) return;
              if (!time) return handle->setCovered(false);
              *chosen = *time;
              handle->close(kChosen);
            })
            .detach();
      });
  *handle = showPanel(context, content, wide, 400);
  return handle->closed().then([chosen, handle](int result) -> std::optional<Timestamp> {
    // Closing the list in any other way gives no time.
    if (result != kChosen || !*chosen) return std::nullopt;
    return Timestamp::fromDateTime(chosen->value().toUTC());
  });
}

// Asks for the date, then the time. Gives none when either dialog is cancelled, when the caller is
// gone after the first, or when the moment picked is not later than `now`. `now` is taken by value
// because it is still needed after both waits.
Future<std::optional<QDateTime>> pickDateTime(QWidget* context, QDateTime now) {
  QPointer<QWidget> caller(context);
  const QDateTime local = now.toLocalTime();

  auto* calendar = new DatePicker(local.date());
  calendar->setObjectName(u"qpDatePicker"_s);
  // Today stays selectable, so an hour already past can be picked; the comparison at the end
  // catches that.
  calendar->setMinimumDate(local.date());
  calendar->setMaximumDate(local.addSecs(kLatestDays * 86400).date());
  calendar->setSelectedDate(local.addSecs(86400).date());
  // A copy outside the calendar, so the answer can be read without the widget once the dialog has
  // closed. It starts with the preselected day, as OK without a change sends no signal.
  auto date = std::make_shared<QDate>(calendar->selectedDate());
  QObject::connect(calendar, &QCalendarWidget::selectionChanged, calendar,
                   [calendar, date] { *date = calendar->selectedDate(); });
  ui::DialogSpec dateSpec;
  dateSpec.title = u"Select date"_s;
  dateSpec.content = calendar;
  dateSpec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                      {u"OK"_s, ui::ButtonVariant::Text, kOk, true}};
  const ui::OverlayHandle dateDialog = ui::showDialog(context, std::move(dateSpec));
  // Return (or a double click) on a day takes it, as OK does.
  QObject::connect(calendar, &QCalendarWidget::activated, calendar,
                   [dateDialog] { dateDialog.close(kOk); });
  auto dating = dateDialog.closed();
  const int dateAnswer = co_await dating;
  // The caller may have been destroyed during the wait, and the second dialog needs it.
  if (dateAnswer != kOk || !caller) co_return std::nullopt;

  auto* clock = new TimePicker(QTime(8, 0), clockSettings().use24Hour());
  // Kept apart from the widget like the date, starting at the 8:00 shown.
  auto time = std::make_shared<QTime>(clock->time());
  QObject::connect(clock, &TimePicker::timeChanged, clock,
                   [time](const QTime& value) { *time = value; });
  ui::DialogSpec timeSpec;
  timeSpec.title = u"Select time"_s;
  timeSpec.content = clock;
  timeSpec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                      {u"OK"_s, ui::ButtonVariant::Text, kOk, true}};
  auto timing = ui::showDialog(caller, std::move(timeSpec)).closed();
  const int timeAnswer = co_await timing;
  if (timeAnswer != kOk) co_return std::nullopt;

  // Seconds are zero, so with `now` at 14:30:20, picking 14:30 today is refused and 14:31
  // accepted.
  const QDateTime picked(*date, QTime(time->hour(), time->minute()));
  // Later than the moment the picker opened, even when that has passed meanwhile.
  if (picked > now) co_return picked;
  // The message needs a visible caller; the result is none either way, which brings a covered
  // preset list back.
  if (isShown(caller)) showSnack(caller, u"Pick a time in the future."_s);
  co_return std::nullopt;
}

}  // namespace qp
