/*
 * Declares the value type for one address suggestion, which is read from and written to JSON,
 * compared field by field, and hashed over the same three fields so that equal contacts hash
 * alike.
 */
#pragma once

// One suggestion of the server's address book.

#include "core/models/json.h"
#include "core/models/record.h"

#include <QString>
#include <optional>

namespace qp {

struct Contact {
  std::optional<QString> name;
  QString email;
  int timesContacted = 0;

  static Contact fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const Contact&, const Contact&) = default;
  friend size_t qHash(const Contact& c, size_t seed = 0) {
    return hashFields(seed, c.name, c.email, c.timesContacted);
  }
};

}  // namespace qp
