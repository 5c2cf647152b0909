/*
 * Converts a tag from and to JSON, prints it for diagnostics and derives a reordered copy.
 * Reading, writing and printing list the same five fields, which have to be kept in step.
 */
#include "core/models/tag.h"

namespace qp {

Tag Tag::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return Tag{
      .id = r.string("id"),
      .name = r.string("name"),
      .color = r.string("color"),
      .sortOrder = r.integer("sortOrder"),
      .createdAt = r.date("createdAt"),
  };
}

Json Tag::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("name", name)
      .add("color", color)
      .add("sortOrder", sortOrder)
      .add("createdAt", createdAt)
      .take();
}

QString Tag::toString() const {
  return DiagnosticText(u"Tag")
      .field(u"id", id)
      .field(u"name", name)
      .field(u"color", color)
      .field(u"sortOrder", sortOrder)
      .field(u"createdAt", createdAt)
      .text();
}

Tag Tag::copyWith(const Changes& changes) const {
  // Starts from a full copy, so a field added to Tag is carried over without a change here.
  Tag copy = *this;
  copy.sortOrder = keepOr(changes.sortOrder, sortOrder);
  return copy;
}

}  // namespace qp
