/*
 * Converts one signed-in device to and from JSON and to diagnostic text. Reading requires every
 * key except platform, where an absent, null or unknown value becomes DevicePlatform::other. Dates
 * are written in UTC, floored to milliseconds, so finer digits do not survive a round trip.
 */
#include "core/models/device.h"

namespace qp {

Session Session::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return Session{
      .id = r.string("id"),
      .deviceName = r.string("deviceName"),
      .platform = r.enumeration<DevicePlatform>("platform"),
      .createdAt = r.date("createdAt"),
      .lastSeenAt = r.date("lastSeenAt"),
      .current = r.boolean("current"),
  };
}

Json Session::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("deviceName", deviceName)
      .add("platform", platform)
      .add("createdAt", createdAt)
      .add("lastSeenAt", lastSeenAt)
      .add("current", current)
      .take();
}

QString Session::toString() const {
  return DiagnosticText(u"Session")
      .field(u"id", id)
      .field(u"deviceName", deviceName)
      .field(u"platform", platform)
      .field(u"createdAt", createdAt)
      .field(u"lastSeenAt", lastSeenAt)
      .field(u"current", current)
      .text();
}

}  // namespace qp
