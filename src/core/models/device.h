#pragma once

// One device signed in to the user's account on the server.

#include "core/models/enums.h"
#include "core/models/json.h"
#include "core/models/record.h"
#include "core/models/timestamp.h"

#include <QString>

namespace qp {

struct Session {
  QString id;
  QString deviceName;
  DevicePlatform platform = DevicePlatform::other;
  Timestamp createdAt;
  Timestamp lastSeenAt;
  bool current = false;  // the device that asked

  static Session fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const Session&, const Session&) = default;
  friend size_t qHash(const Session& s, size_t seed = 0) {
    return hashFields(seed, s.id, s.deviceName, s.platform, s.createdAt, s.lastSeenAt, s.current);
  }
};

}  // namespace qp
