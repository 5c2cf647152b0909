#pragma once

#include "core/models/json.h"
#include "core/models/record.h"

#include <QString>
#include <optional>

namespace qp {

// A mail address with an optional display name.
struct Address {
  std::optional<QString> name;
  QString email;

  static Address fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  // The name trimmed of blanks when anything is left of it, else the email as it is.
  QString displayName() const;

  friend bool operator==(const Address&, const Address&) = default;
  friend size_t qHash(const Address& a, size_t seed = 0) {
    return hashFields(seed, a.name, a.email);
  }
};

}  // namespace qp
