#pragma once

#include "core/models/json.h"
#include "core/models/record.h"
#include "core/models/timestamp.h"

#include <QString>
#include <optional>

namespace qp {

// One of the user's tags.
struct Tag {
  QString id;
  QString name;
  QString color;  // "#" and six hexadecimal digits
  int sortOrder = 0;
  Timestamp createdAt;

  // Reordering is the only change made on the client.
  struct Changes {
    std::optional<int> sortOrder;
  };

  static Tag fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;
  Tag copyWith(const Changes& changes) const;

  friend bool operator==(const Tag&, const Tag&) = default;
  friend size_t qHash(const Tag& t, size_t seed = 0) {
    return hashFields(seed, t.id, t.name, t.color, t.sortOrder, t.createdAt);
  }
};

}  // namespace qp
