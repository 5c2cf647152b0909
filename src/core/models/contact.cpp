/*
 * Carries one contact with its count between JSON and record and prints it for diagnostics;
 * fromJson and toJson share their keys, so a renamed key must change in both.
 */
#include "core/models/contact.h"

namespace qp {

Contact Contact::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return Contact{
      .name = r.optionalString("name"),
      .email = r.string("email"),
      .timesContacted = r.integer("timesContacted"),
  };
}

Json Contact::toJson() const {
  return json::ObjectWriter()
      .add("name", name)
      .add("email", email)
      .add("timesContacted", timesContacted)
      .take();
}

QString Contact::toString() const {
  return DiagnosticText(u"Contact")
      .field(u"name", name)
      .field(u"email", email)
      .field(u"timesContacted", timesContacted)
      .text();
}

}  // namespace qp
