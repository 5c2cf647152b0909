/*
 * Pins how a Rule, with its nested RuleCondition and RuleActions, is read, written, copied, hashed
 * and shown as text. Most tests take the rule parsed from kRule, change one thing and compare the
 * result with the original. Failing reads are a table of BadRule edits, each applied to a fresh
 * parse of kRule, with the expected key path and problem. Together they draw the line between what
 * is tolerated, such as unfamiliar enum texts and absent lists, and what fails the whole rule.
 */
#include "core/models/rule.h"

#include "record_checks.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using testing::expectReadError;
using testing::expectRoundTrip;
using testing::parse;
using Problem = JsonReadError::Problem;

// In this raw string \\[ is a JSON escape, so the second condition's value is ^\[list\] once
// parsed. The actions name just two members; flag, pin and archive are left to their defaults.
constexpr std::string_view kRule = R"({
  "id": "r1", "name": "Newsletters", "enabled": true, "accountId": null, "match": "any",
  "conditions": [
    {"field": "from", "op": "endsWith", "value": "@news.example"},
    {"field": "subject", "op": "matchesRegex", "value": "^\\[list\\]"}
  ],
  "actions": {"addTagIds": ["t1"], "markRead": true},
  "sortOrder": 2, "createdAt": "2024-03-01T08:00:00.250Z"
})";

// Parses anew on each call, so a test may change its rule without affecting another.
Rule sampleRule() {
  return Rule::fromJson(parse(kRule));
}

TEST(RuleTest, ReadsEveryField) {
  const Rule rule = sampleRule();
  EXPECT_EQ(rule.id, u"r1");
  EXPECT_EQ(rule.name, u"Newsletters");
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.accountId, std::nullopt);
  EXPECT_EQ(rule.match, RuleMatch::any);
  // An ASSERT, because the lines below index into the list and must not run if it is shorter.
  ASSERT_EQ(rule.conditions.size(), 2);
  EXPECT_EQ(rule.conditions[0],
            (RuleCondition{RuleField::from, RuleOp::endsWith, u"@news.example"_qs}));
  EXPECT_EQ(rule.conditions[1].op, RuleOp::matchesRegex);
  EXPECT_EQ(rule.actions, (RuleActions{.addTagIds = {u"t1"_qs}, .markRead = true}));
  EXPECT_EQ(rule.sortOrder, 2);
  // 1709280000250 ms is 2024-03-01T08:00:00.250Z; the 250 shows that milliseconds survive the
  // read.
  EXPECT_EQ(rule.createdAt, Timestamp::fromMSecsSinceEpoch(1709280000250));
}

TEST(RuleTest, RoundTripsWithAndWithoutAccount) {
  Rule rule = sampleRule();
  expectRoundTrip(rule);
  // The second pass covers the opposite state: an account that is set and a list of conditions
  // that is empty.
  rule.accountId = u"a1"_qs;
  rule.conditions.clear();
  expectRoundTrip(rule);
}

TEST(RuleTest, WritesKeysInDeclaredOrder) {
  // The switches absent from kRule appear here as false, so actions are written in full even when
  // they were read from a partial object.
  EXPECT_EQ(sampleRule().toJson().dump(),
            R"({"id":"r1","name":"Newsletters","enabled":true,"accountId":null,"match":"any",)"
            R"("conditions":[{"field":"from","op":"endsWith","value":"@news.example"},)"
            R"({"field":"subject","op":"matchesRegex","value":"^\\[list\\]"}],)"
            R"("actions":{"addTagIds":["t1"],"markRead":true,"flag":false,"pin":false,)"
            R"("archive":false},"sortOrder":2,"createdAt":"2024-03-01T08:00:00.250Z"})");
}

// The input form drops the keys "id" and "createdAt" and keeps the rest in the same order. A null
// accountId stays as an explicit null instead of disappearing.
TEST(RuleTest, InputJsonLeavesOutIdAndCreationTime) {
  const Json input = sampleRule().toInputJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : input.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "enabled", "accountId", "match", "conditions",
                                            "actions", "sortOrder"}));
  EXPECT_TRUE(input.at("accountId").is_null());
  EXPECT_EQ(input.at("actions"), sampleRule().actions.toJson());
}

TEST(RuleTest, UnknownEnumTextsReadAsUnknown) {
  Json json = parse(kRule);
  // Three ways to an unknown value: a match and a field with unfamiliar texts, and an op that is
  // absent. None of them throws, while an absent condition value does.
  json["match"] = "most";
  json["conditions"][0]["field"] = "bcc";
  json["conditions"][0].erase("op");
  const Rule rule = Rule::fromJson(json);
  EXPECT_EQ(rule.match, RuleMatch::unknown);
  EXPECT_EQ(rule.conditions[0].field, RuleField::unknown);
  EXPECT_EQ(rule.conditions[0].op, RuleOp::unknown);
}

TEST(RuleTest, AbsentConditionsReadAsNone) {
  Json json = parse(kRule);
  json.erase("conditions");
  EXPECT_TRUE(Rule::fromJson(json).conditions.isEmpty());
}

// One edit that makes a valid rule unreadable. The function in spoil changes the parsed JSON in
// place before the read, and key is the path the error must report, such as "conditions[1].value".
struct BadRule {
  const char* what;
  std::function<void(Json&)> spoil;
  std::string key;
  Problem problem;
};

class RuleReadErrorTest : public ::testing::TestWithParam<BadRule> {};

TEST_P(RuleReadErrorTest, FailsAsAWhole) {
  Json json = parse(kRule);
  GetParam().spoil(json);
  expectReadError([&] { Rule::fromJson(json); }, GetParam().key, GetParam().problem);
}

// A null name counts as missing, not as a wrong type. A sortOrder of 2.0 is rejected although its
// value is whole, because the number must be written as an integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleReadErrorTest,
    ::testing::Values(
        BadRule{"no id", [](Json& j) { j.erase("id"); }, "id", Problem::missing},
        BadRule{"null name", [](Json& j) { j["name"] = nullptr; }, "name", Problem::missing},
        BadRule{"enabled as text", [](Json& j) { j["enabled"] = "true"; }, "enabled",
                Problem::wrongType},
        BadRule{"no actions", [](Json& j) { j.erase("actions"); }, "actions", Problem::missing},
        BadRule{"actions as a list", [](Json& j) { j["actions"] = Json::array(); }, "actions",
                Problem::wrongType},
        BadRule{"tag id not a text",
                [](Json& j) {
                  // The braces build a JSON array here, and its second element is the number,
                  // hence index 1 in the expected path.
                  j["actions"]["addTagIds"] = {"t1", 2};
                },
                "actions.addTagIds[1]", Problem::wrongType},
        BadRule{"switch as a number", [](Json& j) { j["actions"]["pin"] = 1; }, "actions.pin",
                Problem::wrongType},
        BadRule{"sort order with a fraction", [](Json& j) { j["sortOrder"] = 2.0; }, "sortOrder",
                Problem::wrongType},
        BadRule{"creation time not a date", [](Json& j) { j["createdAt"] = "yesterday"; },
                "createdAt", Problem::notADate},
        BadRule{"condition without value", [](Json& j) { j["conditions"][1].erase("value"); },
                "conditions[1].value", Problem::missing},
        BadRule{"condition not an object", [](Json& j) { j["conditions"][0] = "from"; },
                "conditions[0]", Problem::wrongType}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so "no id" becomes
      // "no_id". Two descriptions that differ just in punctuation would collide.
      std::string name;
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST(RuleActionsTest, EmptyObjectReadsAsNothingToDo) {
  // All five members are optional inside the object, but the object itself is required: a rule
  // without "actions" fails.
  const RuleActions actions = RuleActions::fromJson(Json::object());
  EXPECT_EQ(actions, RuleActions{});
  EXPECT_EQ(actions.toJson().dump(),
            R"({"addTagIds":[],"markRead":false,"flag":false,"pin":false,"archive":false})");
}

TEST(RuleActionsTest, RoundTrips) {
  expectRoundTrip(RuleActions{.addTagIds = {u"a"_qs, u"b"_qs}, .flag = true, .archive = true});
}

TEST(RuleActionsTest, WithoutTag) {
  struct Case {
    QStringList tags;
    QString removed;
    QStringList expected;
  };
  // Removing "a" from [a, b, a] takes out both copies and leaves [b]; removing "b" keeps the two
  // others in order. The match is case-sensitive, so "A" leaves [a] alone, and a tag that is not
  // there or an empty list is no error.
  const Case cases[] = {
      {{u"a"_qs, u"b"_qs, u"a"_qs}, u"a"_qs, {u"b"_qs}},
      {{u"a"_qs, u"b"_qs, u"a"_qs}, u"b"_qs, {u"a"_qs, u"a"_qs}},
      {{u"a"_qs, u"b"_qs}, u"c"_qs, {u"a"_qs, u"b"_qs}},
      {{}, u"a"_qs, {}},
      {{u"a"_qs}, u"A"_qs, {u"a"_qs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed.toStdString());
    const RuleActions actions{.addTagIds = c.tags, .markRead = true, .pin = true};
    const RuleActions result = actions.withoutTag(c.removed);
    EXPECT_EQ(result.addTagIds, c.expected);
    EXPECT_TRUE(result.markRead);
    EXPECT_TRUE(result.pin);
    // With nothing to remove, the result must equal the original in all fields, not just in its
    // tags.
    if (!c.tags.contains(c.removed)) {
      EXPECT_EQ(result, actions);
    }
  }
}

TEST(RuleActionsTest, CopyWithChangesOnlyWhatIsGiven) {
  const RuleActions actions{.addTagIds = {u"a"_qs}, .markRead = true};
  EXPECT_EQ(actions.copyWith({}), actions);
  // A given false must differ from a value not given: markRead goes from true to false here, while
  // addTagIds, which is not named, stays [a].
  EXPECT_EQ(actions.copyWith({.markRead = false, .archive = true}),
            (RuleActions{.addTagIds = {u"a"_qs}, .archive = true}));
  // In the same way, an empty list that is given clears the tags instead of being taken as no
  // change.
  EXPECT_EQ(actions.copyWith({.addTagIds = QStringList{}}).addTagIds, QStringList{});
}

TEST(RuleTest, CopyWithKeepsWhatIsNotGiven) {
  const Rule rule = sampleRule();
  const Rule off = rule.copyWith({.enabled = false});
  EXPECT_FALSE(off.enabled);
  EXPECT_EQ(off.copyWith({.enabled = true}), rule);
  // Actions are replaced as a whole, so a change to one action starts from the rule's current
  // actions; building new ones from scratch would reset the other switches.
  const Rule untagged = rule.copyWith({.actions = rule.actions.withoutTag(u"t1"_qs)});
  EXPECT_TRUE(untagged.actions.addTagIds.isEmpty());
  EXPECT_TRUE(untagged.enabled);
  EXPECT_EQ(untagged.conditions, rule.conditions);
}

TEST(RuleTest, EqualRulesHashAlike) {
  const Rule a = sampleRule();
  const Rule b = Rule::fromJson(a.toJson());
  // Equal values must have equal hashes to work as keys in a hash container. The reverse is not
  // checked by hash, since different rules may collide; the next line compares the rules
  // themselves.
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, a.copyWith({.enabled = false}));
}

TEST(RuleTest, DiagnosticText) {
  EXPECT_EQ(RuleCondition(RuleField::to, RuleOp::contains, u"ann"_qs).toString(),
            u"RuleCondition(field: RuleField.to, op: RuleOp.contains, value: ann)");
  // Compares just the beginning, up to the first condition, whose own form is checked above. An
  // unset account is shown as null.
  EXPECT_TRUE(sampleRule().toString().startsWith(
      u"Rule(id: r1, name: Newsletters, enabled: true, accountId: null, match: RuleMatch.any, "
      u"conditions: [RuleCondition("));
}

}  // namespace
}  // namespace qp
