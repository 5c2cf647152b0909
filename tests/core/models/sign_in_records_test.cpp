/*
 * Feeds small JSON texts to the records used around sign-in and to the generic page of items, then
 * checks what is read, what is written back and how reading fails. Valid text goes through parse
 * and fromJson, and the resulting fields or the dumped output are compared. Bad text goes through
 * a table of rows, where expectReadError checks both the path of the offending member and the kind
 * of problem. The tests share no changing state, only a fixed creation time and the user built
 * from it.
 */
#include "core/models/auth.h"
#include "core/models/contact.h"
#include "core/models/device.h"
#include "core/models/paged.h"

#include "record_checks.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using testing::expectReadError;
using testing::expectRoundTrip;
using testing::parse;
using Problem = JsonReadError::Problem;

// The 123 ms past the full second are deliberate: the written form must end in 00:00:00.123Z, so
// code that cut times to seconds would fail.
const Timestamp kUserCreated = Timestamp::fromMSecsSinceEpoch(1704067200123);  // 2024-01-01

User sampleUser() {
  return User{u"u1"_qs, u"ann"_qs, kUserCreated};
}

TEST(SignInRecordsTest, RoundTrips) {
  expectRoundTrip(sampleUser());
  expectRoundTrip(AuthResult{u"secret-token"_qs, sampleUser()});
  expectRoundTrip(
      AuthStatus{true, false, u"1.4.0"_qs, {MailProvider::gmail, MailProvider::outlook}});
  expectRoundTrip(AuthStatus{false, true, u"1.4.0"_qs, {}});
  expectRoundTrip(Health{u"ok"_qs, u"ok"_qs, u"1.4.0"_qs});
  // The two times lie 3600 seconds apart, so filling both fields from one member would not go
  // unnoticed.
  expectRoundTrip(Session{u"s1"_qs, u"DESK (windows)"_qs, DevicePlatform::windows, kUserCreated,
                          kUserCreated.addSecs(3600), true});
  // A contact without a name and one with a count of zero: neither "no name" nor 0 may turn into
  // something else on the way.
  expectRoundTrip(Contact{std::nullopt, u"bob@example.com"_qs, 4});
  expectRoundTrip(Contact{u"Bob"_qs, u"bob@example.com"_qs, 0});
}

TEST(SignInRecordsTest, WritesKeysInDeclaredOrder) {
  // Comparing dumped text pins the order of the keys as well as their values. The order id,
  // username, createdAt is not alphabetical, so sorted keys would fail here.
  EXPECT_EQ(AuthResult({u"t"_qs, sampleUser()}).toJson().dump(),
            R"({"token":"t","user":{"id":"u1","username":"ann",)"
            R"("createdAt":"2024-01-01T00:00:00.123Z"}})");
  EXPECT_EQ(
      Session({u"s1"_qs, u"d"_qs, DevicePlatform::macos, kUserCreated, kUserCreated, false})
          .toJson()
          .dump(),
      R"({"id":"s1","deviceName":"d","platform":"macos","createdAt":"2024-01-01T00:00:00.123Z",)"
      R"("lastSeenAt":"2024-01-01T00:00:00.123Z","current":false})");
  // A missing name is written as null; the key is not left out.
  EXPECT_EQ(Contact({std::nullopt, u"e@x"_qs, 2}).toJson().dump(),
            R"({"name":null,"email":"e@x","timesContacted":2})");
}

TEST(SignInRecordsTest, AuthResultNeverShowsItsToken) {
  const AuthResult result{u"tok-9f8e7d"_qs, sampleUser()};
  // Two ways lead to text, toString and the debug stream, and the token must stay out of both. The
  // user remains readable, so the record is still useful in a log.
  const QString text = result.toString();
  EXPECT_FALSE(text.contains(u"tok-9f8e7d")) << text.toStdString();
  EXPECT_TRUE(text.startsWith(u"AuthResult(token: <hidden>, user: User(id: u1, username: ann"));
  QString logged;
  // The temporary QDebug ends with this statement, so its text has reached the string before it is
  // searched.
  QDebug(&logged) << result;
  EXPECT_FALSE(logged.contains(u"tok-9f8e7d"));
}

TEST(SignInRecordsTest, OAuthProvidersReadByName) {
  struct Case {
    const char* providers;  // JSON of the member, or nullptr for absent
    QList<MailProvider> expected;
  };
  // Absent, null and an empty array all give an empty list. An entry that is no known name becomes
  // imap and keeps its place: "yahoo", "Gmail" (case counts), 7 and null give four imap entries,
  // not an error and not a shorter list.
  const Case cases[] = {
      {nullptr, {}},
      {"null", {}},
      {"[]", {}},
      {R"(["outlook","gmail"])", {MailProvider::outlook, MailProvider::gmail}},
      {R"(["yahoo","Gmail",7,null])",
       {MailProvider::imap, MailProvider::imap, MailProvider::imap, MailProvider::imap}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.providers ? c.providers : "absent");
    // Built anew for each case, so no case sees the providers set by the one before.
    Json json = parse(R"({"setupRequired":false,"registrationOpen":true,"serverVersion":"1"})");
    // A null pointer leaves the key out, while the text "null" sets it to a JSON null; both paths
    // are needed.
    if (c.providers) json["oauthProviders"] = parse(c.providers);
    EXPECT_EQ(AuthStatus::fromJson(json).oauthProviders, c.expected);
  }
  // The fallback is written under its own name, so a list read from "yahoo" goes back as "imap"
  // and the first name is lost.
  EXPECT_EQ(AuthStatus({false, false, u"1"_qs, {MailProvider::imap}}).toJson().at("oauthProviders"),
            parse(R"(["imap"])"));
}

TEST(SignInRecordsTest, UnknownPlatformReadsAsOther) {
  // Unlike a bad date, an unknown platform does not fail the session; it is read as other.
  const Json json =
      parse(R"({"id":"s","deviceName":"d","platform":"beos",)"
            R"("createdAt":"2024-01-01T00:00:00Z","lastSeenAt":"2024-01-02T00:00:00Z",)"
            R"("current":false})");
  EXPECT_EQ(Session::fromJson(json).platform, DevicePlatform::other);
}

struct BadRecord {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* what;
  std::function<void(const Json&)> read;
  const char* json;
  // Path from the record to the member at fault, such as user.username for a nested one. It is
  // empty when the record itself is not an object.
  std::string key;
  Problem problem;
};

class SignInReadErrorTest : public ::testing::TestWithParam<BadRecord> {};

TEST_P(SignInReadErrorTest, FailsAsAWhole) {
  // Parsed outside the checked call, so a malformed literal in the table cannot pass for the
  // expected read error.
  const Json json = parse(GetParam().json);
  expectReadError([&] { GetParam().read(json); }, GetParam().key, GetParam().problem);
}

// This and the next five functions drop the record they read. They return nothing, so a failure
// shows only as an exception.
void readUser(const Json& j) {
  User::fromJson(j);
}
void readAuthResult(const Json& j) {
  AuthResult::fromJson(j);
}
void readAuthStatus(const Json& j) {
  AuthStatus::fromJson(j);
}
void readHealth(const Json& j) {
  Health::fromJson(j);
}
void readSession(const Json& j) {
  Session::fromJson(j);
}
void readContact(const Json& j) {
  Contact::fromJson(j);
}

// Some rows fix rules that are easy to miss. A null in a required member counts as missing (db). A
// count of 3.0 is a wrong type although its value is whole. With token 5 and an empty user, the
// token is reported, not the user's missing members. A date without a time is accepted, so the
// session with "soon" fails at lastSeenAt and not at createdAt.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInReadErrorTest,
    ::testing::Values(
        BadRecord{"user_without_creation", readUser, R"({"id":"u","username":"a"})", "createdAt",
                  Problem::missing},
        BadRecord{"result_without_user", readAuthResult, R"({"token":"t"})", "user",
                  Problem::missing},
        BadRecord{"result_with_bad_user", readAuthResult,
                  R"({"token":"t","user":{"id":"u","username":1,"createdAt":"2024-01-01"}})",
                  "user.username", Problem::wrongType},
        BadRecord{"result_token_number", readAuthResult, R"({"token":5,"user":{}})", "token",
                  Problem::wrongType},
        BadRecord{"status_providers_text", readAuthStatus,
                  R"({"setupRequired":true,"registrationOpen":true,"serverVersion":"1",)"
                  R"("oauthProviders":"gmail"})",
                  "oauthProviders", Problem::wrongType},
        BadRecord{"status_without_version", readAuthStatus,
                  R"({"setupRequired":true,"registrationOpen":true})", "serverVersion",
                  Problem::missing},
        BadRecord{"health_db_null", readHealth, R"({"status":"ok","db":null,"version":"1"})", "db",
                  Problem::missing},
        BadRecord{"session_seen_not_a_date", readSession,
                  R"({"id":"s","deviceName":"d","platform":"web","createdAt":"2024-01-01",)"
                  R"("lastSeenAt":"soon","current":true})",
                  "lastSeenAt", Problem::notADate},
        BadRecord{"session_without_current", readSession,
                  R"({"id":"s","deviceName":"d","platform":"web","createdAt":"2024-01-01",)"
                  R"("lastSeenAt":"2024-01-01"})",
                  "current", Problem::missing},
        BadRecord{"contact_count_fraction", readContact, R"({"email":"e@x","timesContacted":3.0})",
                  "timesContacted", Problem::wrongType},
        BadRecord{"contact_not_an_object", readContact, R"(["e@x"])", "", Problem::wrongType}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PagedTest, ReadsItemsAndCursor) {
  const auto page = Paged<Contact>::fromJson(
      parse(R"({"items":[{"email":"a@x","timesContacted":1},{"name":"B","email":"b@x",)"
            R"("timesContacted":2}],"nextCursor":"c2"})"));
  // Stops the test here on a wrong size, because the next line indexes the second item.
  ASSERT_EQ(page.items.size(), 2);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(page.items[1], (Contact{u"B"_qs, u"b@x"_qs, 2}));
  EXPECT_EQ(page.nextCursor, u"c2"_qs);
  expectRoundTrip(page);
}

TEST(PagedTest, AbsentItemsAndCursorMeanAnEmptyLastPage) {
  for (const char* text : {"{}", R"({"items":null,"nextCursor":null})"}) {
    const auto page = Paged<Contact>::fromJson(parse(text));
    EXPECT_TRUE(page.items.isEmpty()) << text;
    EXPECT_EQ(page.nextCursor, std::nullopt) << text;
  }
  // Reading is lenient but writing is not: both keys are written even for an empty page.
  EXPECT_EQ(Paged<Contact>{}.toJson().dump(), R"({"items":[],"nextCursor":null})");
}

TEST(PagedTest, ReadsWithTheGivenItemReader) {
  int calls = 0;
  // The second argument replaces the item's own fromJson, which a QString does not have; toJson
  // below takes a matching writer for the same reason.
  const auto page = Paged<QString>::fromJson(
      parse(R"({"items":[{"n":"x"},{"n":"y"}]})"), [&calls](const Json& item) {
        ++calls;
        return json::toQString(item.at("n").get<std::string>());
      });
  // The reader runs once per item, two items here.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(page.items, (QList<QString>{u"x"_qs, u"y"_qs}));
  EXPECT_EQ(page.toJson([](const QString& s) { return Json(json::toUtf8(s)); }).dump(),
            R"({"items":["x","y"],"nextCursor":null})");
}

TEST(PagedTest, ABadItemFailsThePage) {
  const auto read = [](const char* text) { Paged<Contact>::fromJson(parse(text)); };
  // Positions count from zero, so the second item is items[1]; a fault inside it adds its key
  // after a dot, as in the next check.
  expectReadError([&] { read(R"({"items":[{"email":"a","timesContacted":1},2]})"); }, "items[1]",
                  Problem::wrongType);
  expectReadError([&] { read(R"({"items":[{"email":"a","timesContacted":1},{"email":"b"}]})"); },
                  "items[1].timesContacted", Problem::missing);
  // Null stands for no items, but an object in place of the array is an error.
  expectReadError([&] { read(R"({"items":{}})"); }, "items", Problem::wrongType);
  expectReadError([&] { read(R"({"items":[],"nextCursor":7})"); }, "nextCursor",
                  Problem::wrongType);
}

TEST(PagedTest, EqualityFollowsItemOrderAndCursor) {
  // The two contacts differ only in their address, so the swapped page below differs in nothing
  // but item order.
  const Contact a{std::nullopt, u"a@x"_qs, 1};
  const Contact b{std::nullopt, u"b@x"_qs, 1};
  const Paged<Contact> page{{a, b}, u"c"_qs};
  EXPECT_EQ(page, (Paged<Contact>{{a, b}, u"c"_qs}));
  // Equal pages must hash alike. Nothing is asked of the hashes of unequal pages, since those may
  // collide.
  EXPECT_EQ(qHash(page), qHash(Paged<Contact>{{a, b}, u"c"_qs}));
  EXPECT_NE(page, (Paged<Contact>{{b, a}, u"c"_qs}));
  EXPECT_NE(page, (Paged<Contact>{{a, b}, std::nullopt}));
}

}  // namespace
}  // namespace qp
