/*
 * Checks reading records from JSON, writing them back, converting enums, and parsing lists and
 * whole texts. Most cases use a record type declared here: they start from the smallest valid
 * object, change or drop one key, and then compare the record that results or the key path and
 * problem carried by the JsonReadError. Later tests call the enum and list helpers directly. Error
 * texts are also checked, since they must name the key but not repeat the input.
 */
#include "core/models/json.h"
#include "core/models/enums.h"
#include "core/models/record.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

using json::ObjectReader;
using Problem = JsonReadError::Problem;

// A record of every kind of field, written the way the real records are.
struct Sample {
  QString text;
  std::optional<QString> note;
  int count = 0;
  bool flag = false;
  bool extra = false;
  Timestamp at;
  std::optional<Timestamp> until;
  Location location = Location::archive;
  std::optional<Location> previous;
  // Holding its own type lets the tests reach nested failures, whose path joins index and key as
  // in children[1].text.
  QList<Sample> children;
  QStringList labels;

  // Braced initialisers run in the order written, so with several bad keys the first one in this
  // order is reported. The cases with count 3.0 and 1e2 rely on it: their input also lacks flag
  // and at, yet the error names count.
  static Sample fromJson(const Json& json) {
    const ObjectReader r(json);
    return Sample{
        .text = r.string("text"),
        .note = r.optionalString("note"),
        .count = r.integer("count"),
        .flag = r.boolean("flag"),
        .extra = r.booleanOrFalse("extra"),
        .at = r.date("at"),
        .until = r.optionalDate("until"),
        .location = r.enumeration<Location>("location"),
        .previous = r.optionalEnumeration<Location>("previous"),
        .children = r.list<Sample>("children"),
        .labels = r.strings("labels"),
    };
  }
  // The order of the add calls is the key order of the output, which the writer test compares, so
  // a new field belongs at the same place here as in the struct.
  Json toJson() const {
    return json::ObjectWriter()
        .add("text", text)
        .add("note", note)
        .add("count", count)
        .add("flag", flag)
        .add("extra", extra)
        .add("at", at)
        .add("until", until)
        .add("location", location)
        .add("previous", previous)
        .add("children", children)
        .add("labels", labels)
        .take();
  }
  // Compares every field, children included, so the round-trip test notices a field that is read
  // but not written.
  bool operator==(const Sample&) const = default;
};

// Holds only the required keys. The others may be absent, so each test can add or remove one key
// without causing a second error.
Json minimal() {
  return Json::parse(R"({"text":"t","count":1,"flag":true,"at":"2024-01-02T03:04:05Z"})");
}

// Adds the key or replaces its value. Passing nullptr stores a JSON null, which is a different
// input from leaving the key out.
Json with(std::string_view key, Json value) {
  Json j = minimal();
  j[std::string(key)] = std::move(value);
  return j;
}

Json without(std::string_view key) {
  Json j = minimal();
  j.erase(std::string(key));
  return j;
}

struct FailCase {
  const char* name;
  // A function rather than a value, so the input is built when the test body runs.
  std::function<Json()> make;
  // The full path that the error should carry, with a zero-based index for list elements, such as
  // labels[1].
  std::string key;
  Problem problem;
};

class ReaderFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(ReaderFailure, FailsAsAWholeNamingTheKey) {
  const FailCase& c = GetParam();
  try {
    Sample::fromJson(c.make());
    // Reached only when the read succeeded. An exception of another type is not caught below and
    // fails the test as well.
    FAIL() << "read a record from bad input";
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.key(), c.key);
    EXPECT_EQ(e.problem(), c.problem);
    EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos);
  }
}

// Puts the given object second, behind a valid one, so the expected path has index 1 and shows
// that the failing element is the one named.
Json child(Json j) {
  Json parent = minimal();
  parent["children"] = Json::array({minimal(), std::move(j)});
  return parent;
}

// A null in a required field counts as missing, not as a wrong type. Numbers must be written as
// integers: 3.0 and 1e2 are refused although their values are whole, because the parser stores
// them as floating point. 4294967296 is 2 to the power 32 and does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderFailure,
    ::testing::Values(
        FailCase{"textAbsent", [] { return without("text"); }, "text", Problem::missing},
        FailCase{"textNull", [] { return with("text", nullptr); }, "text", Problem::missing},
        FailCase{"textNumber", [] { return with("text", 5); }, "text", Problem::wrongType},
        FailCase{"optionalTextBool", [] { return with("note", true); }, "note", Problem::wrongType},
        FailCase{"intAbsent", [] { return without("count"); }, "count", Problem::missing},
        FailCase{"intString", [] { return with("count", "3"); }, "count", Problem::wrongType},
        FailCase{"intWithFraction", [] { return Json::parse(R"({"text":"t","count":3.0})"); },
                 "count", Problem::wrongType},
        FailCase{"intExponent", [] { return Json::parse(R"({"text":"t","count":1e2})"); }, "count",
                 Problem::wrongType},
        FailCase{"intTooLarge", [] { return with("count", 4294967296LL); }, "count",
                 Problem::wrongType},
        FailCase{"boolAbsent", [] { return without("flag"); }, "flag", Problem::missing},
        FailCase{"boolNumber", [] { return with("flag", 1); }, "flag", Problem::wrongType},
        FailCase{"defaultFalseString", [] { return with("extra", "true"); }, "extra",
                 Problem::wrongType},
        FailCase{"dateAbsent", [] { return without("at"); }, "at", Problem::missing},
        FailCase{"dateNumber", [] { return with("at", 1700000000); }, "at", Problem::wrongType},
        FailCase{"dateNotIso", [] { return with("at", "02/01/2024"); }, "at", Problem::notADate},
        FailCase{"optionalDateNotIso", [] { return with("until", "soon"); }, "until",
                 Problem::notADate},
        FailCase{"listNotArray", [] { return with("children", Json::object()); }, "children",
                 Problem::wrongType},
        FailCase{"listSecondIsNumber",
                 [] {
                   // Element 0 is valid and element 1 is no object, so the error names the element
                   // itself, with no key after the index.
                   return with("children", Json::array({minimal(), 2}));
                 },
                 "children[1]", Problem::wrongType},
        FailCase{"nestedKeyMissing", [] { return child(without("text")); }, "children[1].text",
                 Problem::missing},
        FailCase{"stringsWithNumber",
                 [] {
                   return with("labels", Json::array({"a", 1}));
                 },
                 "labels[1]", Problem::wrongType},
        FailCase{"stringsNotArray", [] { return with("labels", "a"); }, "labels",
                 Problem::wrongType}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, ValueIsNotAnObject) {
  // A null is refused here too. It stands for an empty value only in a field or in the list
  // helpers, not as a whole record.
  for (const Json& j : {Json(nullptr), Json(3), Json::array()}) {
    EXPECT_THROW(Sample::fromJson(j), JsonReadError) << j.dump();
  }
}

TEST(Reader, ErrorTextNeverShowsTheValue) {
  try {
    // The bad value is a text where a number is due. The message may say which key failed, but
    // whatever was stored there must stay out of it, as error texts tend to end up in logs.
    Sample::fromJson(with("count", "s3cr3t-token"));
    FAIL();
  } catch (const JsonReadError& e) {
    EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos) << e.what();
  }
}

TEST(Reader, IsAProgrammingErrorForTheRetryRule) {
  try {
    // Passes only while JsonReadError derives from std::logic_error. With another base class the
    // exception would get past this handler and fail the test.
    Sample::fromJson(Json(1));
  } catch (const std::logic_error&) {
    SUCCEED();
    return;
  }
  FAIL();
}

TEST(Reader, AbsentAndNullOptionalsReadAsNoneDefaultsAndEmptyLists) {
  Json j = minimal();
  j["note"] = nullptr;
  j["until"] = nullptr;
  j["children"] = nullptr;
  // The first input lacks the optional keys and the second has three of them as null; both must
  // give the same record.
  for (const Json& input : {minimal(), j}) {
    const Sample s = Sample::fromJson(input);
    EXPECT_EQ(s.note, std::nullopt);
    EXPECT_FALSE(s.extra);
    EXPECT_EQ(s.until, std::nullopt);
    // Neither input has a location key, so an absent enum takes its fallback instead of failing as
    // a missing text would.
    EXPECT_EQ(s.location, Location::archive);
    EXPECT_EQ(s.previous, std::nullopt);
    EXPECT_TRUE(s.children.isEmpty());
    EXPECT_TRUE(s.labels.isEmpty());
  }
}

TEST(Reader, IgnoresExtraKeysAndKeyOrder) {
  const Sample a = Sample::fromJson(minimal());
  const Sample b = Sample::fromJson(
      Json::parse(R"({"at":"2024-01-02T03:04:05Z","zzz":[1],"flag":true,"count":1,"text":"t"})"));
  EXPECT_EQ(a, b);
}

// The text passes from UTF-8 to UTF-16 and back. The emoji lies outside the basic plane and needs
// two QChar units, so a conversion done one unit at a time would damage it.
TEST(Reader, NonAsciiTextSurvives) {
  const Sample s = Sample::fromJson(with("text", "Grüße 👋"));
  EXPECT_EQ(s.text, QStringLiteral("Grüße 👋"));
  EXPECT_EQ(s.toJson()["text"].get<std::string>(), "Grüße 👋");
}

TEST(Writer, WritesEveryFieldInDeclaredOrderNoneAsNull) {
  const Json written = Sample::fromJson(minimal()).toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  // The expected order is not alphabetical, so this also requires the Json type to keep keys in
  // the order they were added.
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "note", "count", "flag", "extra", "at", "until",
                                            "location", "previous", "children", "labels"}));
  EXPECT_TRUE(written["note"].is_null());
  EXPECT_TRUE(written["previous"].is_null());
  EXPECT_EQ(written["location"], "archive");
  EXPECT_EQ(written["at"], "2024-01-02T03:04:05.000Z");
  // An empty list is written as an empty array, while an empty optional is written as null.
  EXPECT_EQ(written["children"], Json::array());
}

TEST(Writer, RoundTripsToAnEqualRecord) {
  Json j = minimal();
  j["note"] = "n";
  // The fraction stops at milliseconds on purpose: the writer drops anything finer, and the record
  // read back would then not be equal.
  j["until"] = "2030-06-01T00:00:00.250Z";
  j["location"] = "trash";
  j["previous"] = "inbox";
  j["children"] = Json::array({minimal()});
  j["labels"] = Json::array({"x", "y"});
  const Sample s = Sample::fromJson(j);
  EXPECT_EQ(Sample::fromJson(s.toJson()), s);
}

// --- enums ---

TEST(Enums, FromJsonFallsBackForAnythingUnknown) {
  // Enums never fail a read: unknown texts, nulls and other JSON types all give the fallback,
  // which differs from enum to enum. The match is case-sensitive, so "Inbox" falls back too.
  EXPECT_EQ(enumFromJson<Location>(Json("spam")), Location::archive);
  EXPECT_EQ(enumFromJson<Location>(Json(nullptr)), Location::archive);
  EXPECT_EQ(enumFromJson<Location>(Json(2)), Location::archive);
  EXPECT_EQ(enumFromJson<Location>(Json("Inbox")), Location::archive);
  EXPECT_EQ(enumFromJson<Location>(Json("junk")), Location::junk);
  EXPECT_EQ(enumFromJson<MailView>(Json("starred")), MailView::inbox);
  EXPECT_EQ(enumFromJson<MailView>(Json("trash")), MailView::trash);
  EXPECT_EQ(enumFromJson<MailProvider>(Json("yahoo")), MailProvider::imap);
  EXPECT_EQ(enumFromJson<MailProvider>(Json("outlook")), MailProvider::outlook);
  EXPECT_EQ(enumFromJson<DevicePlatform>(Json("beos")), DevicePlatform::other);
  EXPECT_EQ(enumFromJson<RuleOp>(Json("matchesRegex")), RuleOp::matchesRegex);
  EXPECT_EQ(enumFromJson<Security>(Json(true)), Security::unknown);
}

TEST(Enums, AccountStatusTravelsByItsOwnWireText) {
  // This enum has one text for JSON and another for its C++ name. Only the JSON one is accepted,
  // so "reauthRequired" is unknown.
  EXPECT_EQ(enumFromJson<AccountStatus>(Json("reauth_required")), AccountStatus::reauthRequired);
  EXPECT_EQ(enumFromJson<AccountStatus>(Json("reauthRequired")), AccountStatus::unknown);
  EXPECT_EQ(enumFromJson<AccountStatus>(Json("initial_sync")), AccountStatus::initialSync);
  EXPECT_EQ(enumFromJson<AccountStatus>(Json("paused")), AccountStatus::paused);
  EXPECT_EQ(toJson(AccountStatus::initialSync), Json("initial_sync"));
  EXPECT_EQ(wireName(AccountStatus::reauthRequired), "reauth_required");
  EXPECT_EQ(enumName(AccountStatus::reauthRequired), "reauthRequired");
}

TEST(Enums, EveryValueReadsBackFromItsWireText) {
  // decltype(v) selects the enum to read, so one lambda serves them all. Two values sharing a wire
  // text would fail here, since one text cannot read back as both. A new enum is covered only once
  // it has its own line below.
  const auto check = [](auto values) {
    for (auto v : values)
      EXPECT_EQ(enumFromJson<decltype(v)>(enumToJson(v)), v) << enumText(v).toStdString();
  };
  check(enumValues<MailView>());
  check(enumValues<Location>());
  check(enumValues<MailProvider>());
  check(enumValues<AuthType>());
  check(enumValues<Security>());
  check(enumValues<AccountStatus>());
  check(enumValues<AutoconfigSource>());
  check(enumValues<OutboxStatus>());
  check(enumValues<RuleMatch>());
  check(enumValues<RuleField>());
  check(enumValues<RuleOp>());
  check(enumValues<DevicePlatform>());
}

TEST(Enums, WireTextOutsideJsonAndDiagnosticText) {
  EXPECT_EQ(enumFromWireText<MailView>(u"flagged"), MailView::flagged);
  EXPECT_EQ(enumFromWireText<MailView>(u"starred"), MailView::inbox);
  EXPECT_EQ(enumText(MailView::inbox), QStringLiteral("MailView.inbox"));
  // delete is a C++ keyword, hence the trailing underscore in the enumerator; neither the wire
  // text nor the diagnostic text carries it.
  EXPECT_EQ(wireName(MessageAction::delete_), "delete");
  EXPECT_EQ(enumText(MessageAction::delete_), QStringLiteral("MessageAction.delete"));
}

// Every value gets the same text here, so only the order of the array decides. The fallback is not
// in the array, which keeps a failed match distinct from a found one.
TEST(Enums, EnumFromWireTakesTheFirstMatchInDeclarationOrder) {
  const std::array values{Location::junk, Location::trash};
  const auto sameText = [](Location) { return std::string("x"); };
  EXPECT_EQ(json::enumFromWire(values, sameText, Json("x"), Location::inbox), Location::junk);
  EXPECT_EQ(json::enumFromWire(values, sameText, Json("y"), Location::inbox), Location::inbox);
}

// --- lists ---

TEST(Lists, ParseStringsAndParseListAcceptNullAsEmpty) {
  EXPECT_TRUE(json::parseStrings(Json(nullptr)).isEmpty());
  EXPECT_EQ(json::parseStrings(Json::array({"a", "b"})), (QStringList{u"a"_s, u"b"_s}));
  EXPECT_TRUE(json::parseList(Json(nullptr), &Sample::fromJson).isEmpty());
  // One bad element fails the whole list; it is not skipped.
  EXPECT_THROW(json::parseList(Json::array({minimal(), "x"}), &Sample::fromJson), JsonReadError);
}

TEST(ParseText, RefusesBadJsonWithoutQuotingIt) {
  try {
    // The closing brace is absent, so the parser fails only at the end, after it has already read
    // the password value.
    json::parseText("{\"password\": \"hunter2\"");
    FAIL();
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.problem(), Problem::notJson);
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
  }
  // A text need not hold an object; an array at the top level is valid as well.
  EXPECT_EQ(json::parseText("[1]"), Json::array({1}));
  // Bad UTF-8 inside a string is refused, not turned into a text.
  EXPECT_THROW(json::parseText("{\"subject\": \"\xff\xfe\"}"), JsonReadError);
}

TEST(Reader, IntegersBeyondSixtyFourBitsFail) {
  // The first number is 2 to the power 64 minus 1, which fits an unsigned 64-bit value but would
  // turn into -1 if cast to qint64. The second is the largest qint64 and is too big only for the
  // int reader.
  const Json j = json::parseText(R"({"big": 18446744073709551615, "fits": 9223372036854775807})");
  const ObjectReader r(j);
  EXPECT_EQ(r.integer64("fits"), std::numeric_limits<qint64>::max());
  EXPECT_THROW(r.integer64("big"), JsonReadError);
  EXPECT_THROW(r.integer("fits"), JsonReadError);
}

}  // namespace
}  // namespace qp
