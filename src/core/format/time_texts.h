#pragma once

#include <QDateTime>
#include <QString>

namespace qp {

namespace os {
class ClockSettings;
}

// The time of a list row by local calendar days: today the time of day, then "Yesterday", the
// weekday for the rest of the week, else month and day (with the year when it is another).
// `locale` is a language tag such as "en" or "de".
QString formatListTime(const QDateTime& time, const QString& locale, const QDateTime& now,
                       bool use24Hour);
// "Thu, Mar 5, 2026, 2:07 PM" in the locale's order.
QString formatFullDateTime(const QDateTime& time, const QString& locale, bool use24Hour);
// "in 3 days", "in 1 hour", "in 5 minutes" or "now".
QString formatTimeUntil(const QDateTime& time, const QDateTime& now);

// The language tag of the date formats: German when the user's language is, else English.
QString dateLocale();

// The platform's 24-hour setting; tests put their own in place.
const os::ClockSettings& clockSettings();
void setClockSettings(const os::ClockSettings* settings);

}  // namespace qp
