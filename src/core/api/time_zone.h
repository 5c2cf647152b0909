#pragma once

#include "platform/async/future.h"

#include <QString>
#include <optional>

namespace qp {

// An IANA-style zone name the server accepts: "UTC", or "Area/Location[/…]", at most 64 chars.
bool isValidTimeZoneName(const QString& name);

// The zone name from the operating system's id, else from a "TZ" value ("Europe/Berlin",
// ":/usr/share/zoneinfo/posix/Europe/Berlin"); none when neither gives a valid name.
std::optional<QString> timeZoneNameFrom(const QString& systemId, const std::optional<QString>& tz);

// The device's zone name, looked up once per process; every call answers the same result.
Future<std::optional<QString>> deviceTimeZone();

}  // namespace qp
