/*
 * Converts instants to and from QDateTime through milliseconds, so a value taken through QDateTime
 * loses its last three microsecond digits, while toString works from the full value.
 */
#include "core/models/timestamp.h"

#include "core/models/json.h"

namespace qp {

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) {
  if (!dateTime.isValid()) return {};
  return fromMSecsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

Timestamp Timestamp::now() {
  // The clock is read in milliseconds, so the last three digits are 0.
  return fromDateTime(QDateTime::currentDateTimeUtc());
}

QDateTime Timestamp::toLocalDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch(), Qt::LocalTime);
}

QDateTime Timestamp::toUtcDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch(), Qt::UTC);
}

QString Timestamp::toString() const {
  return json::encodeDateMicros(*this);
}

}  // namespace qp
