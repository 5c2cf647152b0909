/*
 * Finds the device's zone name and checks its form before anything else gets to see it. The lookup
 * runs once, on the first request: the operating system's id is tried first, and a TZ value counts
 * only when that id is not a valid name. Both sources pass the same pattern check, and a standard
 * exception on the way is logged and becomes "none".
 */
#include "core/api/time_zone.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimeZone>

namespace qp {

namespace {

std::optional<QString> fromTzVariable(QString tz) {
  tz = tz.trimmed();
  if (tz.startsWith(u':')) tz.remove(0, 1);
  const qsizetype zoneinfo = tz.lastIndexOf(u"zoneinfo/");
  if (zoneinfo < 0) return isValidTimeZoneName(tz) ? std::optional(tz) : std::nullopt;
  QString name = tz.mid(zoneinfo + 9);
  // The pattern wants a capital first, so a leftover folder would spoil the name:
  // "posix/Europe/Berlin" fails, "Europe/Berlin" passes. Both prefixes are six characters long,
  // which the fixed removal relies on.
  for (const auto folder : {u"posix/", u"right/"}) {
    if (name.startsWith(folder)) {
      name.remove(0, 6);
      break;
    }
  }
  name = name.trimmed();
  return isValidTimeZoneName(name) ? std::optional(name) : std::nullopt;
}

std::optional<QString> lookUp() {
  try {
    const QString systemId = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    std::optional<QString> tz;
    if (qEnvironmentVariableIsSet("TZ")) tz = qEnvironmentVariable("TZ");
    return timeZoneNameFrom(systemId, tz);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Quillpost: could not determine the time zone (") +
                                QString::fromUtf8(e.what()) + u')';
    return std::nullopt;
  }
}

}  // namespace

bool isValidTimeZoneName(const QString& name) {
  // Anchored on the whole text: "$" alone would also match before a final line break.
  static const QRegularExpression re(QRegularExpression::anchoredPattern(
      QStringLiteral("[A-Z][A-Za-z_-]*(/[A-Za-z0-9_+-]+)+")));
  if (name.size() > 64) return false;
  return name == u"UTC" || re.match(name).hasMatch();
}

std::optional<QString> timeZoneNameFrom(const QString& systemId, const std::optional<QString>& tz) {
  const QString trimmed = systemId.trimmed();
  if (isValidTimeZoneName(trimmed)) return trimmed;
  if (tz && !tz->trimmed().isEmpty()) return fromTzVariable(*tz);
  return std::nullopt;
}

Future<std::optional<QString>> deviceTimeZone() {
  // A lookup that found nothing is kept too, so a later change of TZ has no effect until restart.
  static const Future<std::optional<QString>> result = ready(lookUp());
  return result;
}

}  // namespace qp
