/*
 * Builds the short time texts of the client. List rows are labelled by calendar days in local
 * time, while remaining time is measured as an elapsed duration. The clock setting comes from the
 * system unless an override was set; callers pass the 24-hour choice in themselves.
 */
#include "core/format/time_texts.h"

#include "platform/os/clock_settings.h"
#include "platform/os/date_formatter.h"

#include <QLocale>

namespace qp {
namespace {

QString timeFormat(bool use24Hour) {
  return use24Hour ? QStringLiteral("Hm") : QStringLiteral("jm");
}

// Adds an English "s" for every count but 1.
QString plural(qint64 count, const QString& unit) {
  return QString::number(count) + QLatin1Char(' ') + unit +
         (count == 1 ? QString() : QStringLiteral("s"));
}

// Returns a reference to the one static pointer, so the setter can assign through it.
const os::ClockSettings*& clockOverride() {
  static const os::ClockSettings* settings = nullptr;
  return settings;
}

}  // namespace

QString formatListTime(const QDateTime& time, const QString& locale, const QDateTime& now,
                       bool use24Hour) {
  const QDateTime localTime = time.toLocalTime();
  const QDateTime localNow = now.toLocalTime();
  // Counts dates, not hours: 23:50 seen at 00:10 is already "Yesterday".
  const qint64 days = localTime.date().daysTo(localNow.date());
  if (days == 0) return os::DateFormatter::format(localTime, timeFormat(use24Hour), locale);
  if (days == 1) return QStringLiteral("Yesterday");
  // Stops at 6 because 7 days back has the same weekday name as today. Times on a future date have
  // negative days and fall through to the date.
  if (days >= 2 && days <= 6) return os::DateFormatter::format(localTime, u"E", locale);
  const bool sameYear = localTime.date().year() == localNow.date().year();
  return os::DateFormatter::format(localTime, sameYear ? u"MMMd" : u"yMMMd", locale);
}

QString formatFullDateTime(const QDateTime& time, const QString& locale, bool use24Hour) {
  return os::DateFormatter::format(time, u"yMMMEd", locale) + QStringLiteral(", ") +
         os::DateFormatter::format(time, timeFormat(use24Hour), locale);
}

// Uses the largest whole unit and drops the rest: 47 hours are "in 1 day", 90 minutes "in 1 hour".
// Past times and anything under a minute are "now".
QString formatTimeUntil(const QDateTime& time, const QDateTime& now) {
  const qint64 ms = now.msecsTo(time);
  if (ms <= 0) return QStringLiteral("now");
  // A duration, not a day label: 23 hours across a clock change are "in 23 hours".
  if (const qint64 days = ms / 86'400'000; days >= 1)
    return QStringLiteral("in ") + plural(days, QStringLiteral("day"));
  if (const qint64 hours = ms / 3'600'000; hours >= 1)
    return QStringLiteral("in ") + plural(hours, QStringLiteral("hour"));
  if (const qint64 minutes = ms / 60'000; minutes >= 1)
    return QStringLiteral("in ") + plural(minutes, QStringLiteral("minute"));
  return QStringLiteral("now");
}

QString dateLocale() {
  // Compares the language only, so German of any region gives "de".
  return QLocale().language() == QLocale::German ? QStringLiteral("de") : QStringLiteral("en");
}

const os::ClockSettings& clockSettings() {
  static const os::SystemClockSettings system;
  if (const os::ClockSettings* s = clockOverride()) return *s;
  return system;
}

// The pointer is kept, not owned: the object must outlive its use here. Null brings the system's
// setting back.
void setClockSettings(const os::ClockSettings* settings) {
  clockOverride() = settings;
}

}  // namespace qp
