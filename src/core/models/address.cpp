/*
 * Reads an address from JSON, writes it back, prints it for diagnostics and picks its display
 * text; a name of blanks only, such as "  ", gives way to the email.
 */
#include "core/models/address.h"

namespace qp {

Address Address::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return Address{.name = r.optionalString("name"), .email = r.string("email")};
}

Json Address::toJson() const {
  return json::ObjectWriter().add("name", name).add("email", email).take();
}

QString Address::toString() const {
  return DiagnosticText(u"Address").field(u"name", name).field(u"email", email).text();
}

QString Address::displayName() const {
  if (name) {
    QString trimmed = name->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return email;
}

}  // namespace qp
