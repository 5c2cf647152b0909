/*
 * Converts mail rules between JSON and records and derives changed copies of them. A rule nests a
 * list of conditions and one set of actions, and each level lists its own fields for reading,
 * writing and printing. Nothing is edited in place: a change yields a new value, which can then be
 * written as an update body.
 */
#include "core/models/rule.h"

namespace qp {

RuleCondition RuleCondition::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return RuleCondition{
      .field = r.enumeration<RuleField>("field"),
      .op = r.enumeration<RuleOp>("op"),
      .value = r.string("value"),
  };
}

Json RuleCondition::toJson() const {
  return json::ObjectWriter().add("field", field).add("op", op).add("value", value).take();
}

QString RuleCondition::toString() const {
  return DiagnosticText(u"RuleCondition")
      .field(u"field", field)
      .field(u"op", op)
      .field(u"value", value)
      .text();
}

RuleActions RuleActions::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return RuleActions{
      .addTagIds = r.strings("addTagIds"),
      .markRead = r.booleanOrFalse("markRead"),
      .flag = r.booleanOrFalse("flag"),
      .pin = r.booleanOrFalse("pin"),
      .archive = r.booleanOrFalse("archive"),
  };
}

Json RuleActions::toJson() const {
  return json::ObjectWriter()
      .add("addTagIds", addTagIds)
      .add("markRead", markRead)
      .add("flag", flag)
      .add("pin", pin)
      .add("archive", archive)
      .take();
}

QString RuleActions::toString() const {
  return DiagnosticText(u"RuleActions")
      .field(u"addTagIds", addTagIds)
      .field(u"markRead", markRead)
      .field(u"flag", flag)
      .field(u"pin", pin)
      .field(u"archive", archive)
      .text();
}

// What counts is whether a change was given, not whether it is true, so an action can be switched
// off: with flag true, a given false yields false and an unset one yields true. A given tag list
// replaces the old one whole and is not merged with it.
RuleActions RuleActions::copyWith(const Changes& changes) const {
  return RuleActions{
      .addTagIds = keepOr(changes.addTagIds, addTagIds),
      .markRead = keepOr(changes.markRead, markRead),
      .flag = keepOr(changes.flag, flag),
      .pin = keepOr(changes.pin, pin),
      .archive = keepOr(changes.archive, archive),
  };
}

// Ids are matched exactly, case included: [a, b, a] without a becomes [b]. The flags stay as they
// are, even when no tag is left.
RuleActions RuleActions::withoutTag(const QString& tagId) const {
  if (!addTagIds.contains(tagId)) return *this;
  RuleActions copy = *this;
  // Qt lists share storage until one is written to, so this detaches the copy and leaves the list
  // of this object intact.
  copy.addTagIds.removeAll(tagId);
  return copy;
}

Rule Rule::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return Rule{
      .id = r.string("id"),
      .name = r.string("name"),
      .enabled = r.boolean("enabled"),
      .accountId = r.optionalString("accountId"),
      .match = r.enumeration<RuleMatch>("match"),
      .conditions = r.list<RuleCondition>("conditions"),
      .actions = r.record<RuleActions>("actions"),
      .sortOrder = r.integer("sortOrder"),
      .createdAt = r.date("createdAt"),
  };
}

Json Rule::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("name", name)
      .add("enabled", enabled)
      .add("accountId", accountId)
      .add("match", match)
      .add("conditions", conditions)
      .add("actions", actions)
      .add("sortOrder", sortOrder)
      .add("createdAt", createdAt)
      .take();
}

// Built from the full JSON, so a field added to toJson also reaches the update body unless it is
// erased here.
Json Rule::toInputJson() const {
  Json body = toJson();
  body.erase("id");
  body.erase("createdAt");
  return body;
}

QString Rule::toString() const {
  return DiagnosticText(u"Rule")
      .field(u"id", id)
      .field(u"name", name)
      .field(u"enabled", enabled)
      .field(u"accountId", accountId)
      .field(u"match", match)
      .field(u"conditions", conditions)
      .field(u"actions", actions)
      .field(u"sortOrder", sortOrder)
      .field(u"createdAt", createdAt)
      .text();
}

// Actions are replaced as a whole; to alter just one, pass the result of copyWith or withoutTag
// called on the current actions.
Rule Rule::copyWith(const Changes& changes) const {
  Rule copy = *this;
  copy.enabled = keepOr(changes.enabled, enabled);
  copy.actions = keepOr(changes.actions, actions);
  return copy;
}

}  // namespace qp
