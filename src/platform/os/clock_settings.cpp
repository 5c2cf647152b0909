/*
 * Decides between the 12-hour and 24-hour clock by reading the letters of the system's short time
 * format.
 */
#include "platform/os/clock_settings.h"

#include <QLocale>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qp::os {
bool isTwentyFourHourFormat(const QString& format) {
  // Quoted literals ('Uhr') say nothing about the clock.
  QString fields;
  // A doubled quote flips this twice and so changes nothing. "HH:mm 'Uhr'" leaves "HH:mm " and
  // gives true; "h:mm tt" gives false.
  bool quoted = false;
  for (const QChar c : format) {
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      continue;
    }
    if (!quoted) fields += c;
  }
  return fields.contains(QLatin1Char('H')) && !fields.contains(QLatin1Char('t')) &&
         !fields.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

bool SystemClockSettings::use24Hour() const {
#ifdef Q_OS_WIN
  wchar_t buffer[80] = {};
  // Zero means the call failed; Qt's locale format then decides.
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, buffer, 80) > 0)
    return isTwentyFourHourFormat(QString::fromWCharArray(buffer));
#endif
  return isTwentyFourHourFormat(QLocale::system().timeFormat(QLocale::ShortFormat));
}

}  // namespace qp::os
