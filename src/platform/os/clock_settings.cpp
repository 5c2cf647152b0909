#include "platform/os/clock_settings.h"

#include <QLocale>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qp::os {
namespace {

// A time format uses the 24-hour clock when it has an "H" hour and no AM/PM marker.
bool is24HourFormat(const QString& format) {
  return format.contains(QLatin1Char('H')) && !format.contains(QLatin1Char('t')) &&
         !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

}  // namespace

bool SystemClockSettings::use24Hour() const {
#ifdef Q_OS_WIN
  wchar_t buffer[80] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, buffer, 80) > 0)
    return is24HourFormat(QString::fromWCharArray(buffer));
#endif
  return is24HourFormat(QLocale::system().timeFormat(QLocale::ShortFormat));
}

}  // namespace qp::os
