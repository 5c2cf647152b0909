/*
 * Checks how account records are read from JSON, written back, copied, hashed and printed. The
 * account tests start from one complete object and change or drop parts of it. Enum text that is
 * not recognised falls back to a substitute value, while a required key that is missing or of the
 * wrong type throws JsonReadError with the path of that key. The tests at the end do the same for
 * the account setup input, the autoconfig result and the OAuth start record.
 */
#include "core/models/account.h"

#include "record_checks.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

using Problem = JsonReadError::Problem;
using testing::changed;
using testing::erased;
using testing::keysOf;

// Builds a new value on each call, so a test may edit its copy freely. The key order matters: the
// round trip test compares the written object with this one in order.
Json accountJson() {
  return Json::parse(R"({
    "id": "a1", "provider": "gmail", "email": "ann@example.com", "displayName": "Ann",
    "label": "Work", "color": "#4A6FA5", "sortOrder": 2, "authType": "oauth2",
    "imap": {"host": "imap.gmail.com", "port": 993, "security": "tls", "username": "ann"},
    "smtp": {"host": "smtp.gmail.com", "port": 587, "security": "starttls", "username": "ann"},
    "signature": null, "status": "initial_sync", "lastError": null,
    "lastSyncedAt": "2024-05-01T09:30:00Z",
    "syncProgress": {"phase": "headers", "done": 10, "total": 40},
    "createdAt": "2024-01-01T00:00:00Z"
  })");
}

TEST(Account, ReadsAndWritesBackTheSameObject) {
  const Account a = Account::fromJson(accountJson());
  EXPECT_EQ(a.provider, MailProvider::gmail);
  EXPECT_EQ(a.imap.port, 993);
  EXPECT_EQ(a.smtp.security, Security::starttls);
  EXPECT_EQ(a.status, AccountStatus::initialSync);
  ASSERT_TRUE(a.syncProgress);
  EXPECT_EQ(a.syncProgress->done, 10);
  EXPECT_EQ(a.syncProgress->total, 40);

  // Times are written with three fractional digits, so 09:30:00Z comes back as 09:30:00.000Z.
  // Assigning to a key that exists keeps its position, which the ordered comparison below depends
  // on.
  Json expected = accountJson();
  expected["lastSyncedAt"] = "2024-05-01T09:30:00.000Z";
  expected["createdAt"] = "2024-01-01T00:00:00.000Z";
  EXPECT_EQ(a.toJson(), expected);  // ordered: same keys in the same order
  // Reading the written form again shows that the added milliseconds do not change the value.
  EXPECT_EQ(Account::fromJson(a.toJson()), a);
}

// The text must match the wire spelling exactly: reauthRequired, the enumerator's own name, is not
// accepted. Whatever is not recognised is written back as "unknown", so the original text does not
// survive a round trip.
TEST(Account, StatusByItsWireText) {
  struct Case {
    Json wire;
    AccountStatus status;
    const char* written;
  };
  // The nullptr in the last case becomes a JSON null, which is read like an unrecognised text and
  // does not throw.
  for (const Case& c : {Case{"initial_sync", AccountStatus::initialSync, "initial_sync"},
                        Case{"reauth_required", AccountStatus::reauthRequired, "reauth_required"},
                        Case{"reauthRequired", AccountStatus::unknown, "unknown"},
                        Case{"paused", AccountStatus::paused, "paused"},
                        Case{nullptr, AccountStatus::unknown, "unknown"}}) {
    const Account a = Account::fromJson(changed(accountJson(), "status", c.wire));
    EXPECT_EQ(a.status, c.status) << c.wire.dump();
    EXPECT_EQ(a.toJson()["status"], c.written);
  }
  // A missing key gives the same result as a null one.
  EXPECT_EQ(Account::fromJson(erased(accountJson(), "status")).status, AccountStatus::unknown);
}

// None of these texts throws. An unrecognised provider becomes plain imap, whereas authType and
// security become unknown.
TEST(Account, UnknownEnumTextsReadAsFallbacks) {
  Json j = accountJson();
  j["provider"] = "yahoo";
  j["authType"] = "kerberos";
  j["imap"]["security"] = "ssl";
  const Account a = Account::fromJson(j);
  EXPECT_EQ(a.provider, MailProvider::imap);
  EXPECT_EQ(a.authType, AuthType::unknown);
  EXPECT_EQ(a.imap.security, Security::unknown);
}

// An optional field reads as nullopt both when its key is null and when the key is absent. On
// writing, the empty progress keeps its key with a null value.
TEST(Account, NullProgressAndOptionals) {
  Json j = changed(accountJson(), "syncProgress", nullptr);
  j.erase("displayName");
  j.erase("lastSyncedAt");
  const Account a = Account::fromJson(j);
  EXPECT_EQ(a.syncProgress, std::nullopt);
  EXPECT_EQ(a.displayName, std::nullopt);
  EXPECT_EQ(a.lastSyncedAt, std::nullopt);
  EXPECT_TRUE(a.toJson()["syncProgress"].is_null());
}

// One broken account object with the error it must cause. The key is the full path, with a dot
// before a nested name, as in imap.host.
struct BadAccount {
  const char* name;
  Json json;
  std::string key;
  Problem problem;
};

class AccountFailure : public ::testing::TestWithParam<BadAccount> {};

TEST_P(AccountFailure, CannotBeRead) {
  // FAIL() leaves the test when the read succeeds; without it a record accepted by mistake would
  // pass unnoticed.
  try {
    Account::fromJson(GetParam().json);
    FAIL() << "read";
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.key(), GetParam().key);
    EXPECT_EQ(e.problem(), GetParam().problem);
  }
}

// Changes one key of the imap object. A discarded value is the signal to remove the key, because
// null has to stay available as a value of its own, as in the noUsername case.
Json withImap(const char* key, Json value) {
  Json j = accountJson();
  if (value.is_discarded())
    j["imap"].erase(key);
  else
    j["imap"][key] = std::move(value);
  return j;
}

// A null in a required place counts as missing, not as a wrong type. Values are not converted: the
// text "993" is no port and 1.5 is no sort order. syncProgress may be null as a whole, but once it
// is an object it must have its total.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountFailure,
    ::testing::Values(
        BadAccount{"noImap", erased(accountJson(), "imap"), "imap", Problem::missing},
        BadAccount{"smtpNull", changed(accountJson(), "smtp", nullptr), "smtp", Problem::missing},
        BadAccount{"smtpNotObject", changed(accountJson(), "smtp", "smtp.gmail.com"), "smtp",
                   Problem::wrongType},
        BadAccount{"noHost", withImap("host", Json(Json::value_t::discarded)), "imap.host",
                   Problem::missing},
        BadAccount{"portText", withImap("port", "993"), "imap.port", Problem::wrongType},
        BadAccount{"noUsername", withImap("username", nullptr), "imap.username", Problem::missing},
        BadAccount{"progressWithoutTotal",
                   changed(accountJson(), "syncProgress", Json::parse(R"({"phase":"x","done":1})")),
                   "syncProgress.total", Problem::missing},
        BadAccount{"sortOrderFraction", changed(accountJson(), "sortOrder", 1.5), "sortOrder",
                   Problem::wrongType},
        BadAccount{"noCreatedAt", erased(accountJson(), "createdAt"), "createdAt",
                   Problem::missing},
        BadAccount{"noLabel", erased(accountJson(), "label"), "label", Problem::missing}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the fields named in the argument change. Setting sortOrder to 7 and then back to 2, its
// value in accountJson(), must give an equal account, which shows that no other compared field was
// touched.
TEST(Account, CopyWithMovesItOnly) {
  const Account a = Account::fromJson(accountJson());
  const Account moved = a.copyWith({.sortOrder = 7});
  EXPECT_EQ(moved.sortOrder, 7);
  EXPECT_EQ(moved.copyWith({.sortOrder = 2}), a);
  EXPECT_EQ(a.copyWith({}), a);
  EXPECT_NE(qHash(moved), qHash(a));
}

// Enums print as type and enumerator, so the status reads initialSync here and not the wire text
// initial_sync. Nested server settings print inside their own parentheses.
TEST(Account, DiagnosticText) {
  const QString text = Account::fromJson(accountJson()).toString();
  EXPECT_TRUE(
      text.startsWith(u"Account(id: a1, provider: MailProvider.gmail, email: "
                      u"ann@example.com, displayName: Ann, label: Work"_s))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(u"imap: ServerSettings(host: imap.gmail.com, port: 993, security: "
                    u"Security.tls, username: ann)"_s));
  EXPECT_TRUE(text.contains(u"status: AccountStatus.initialSync"_s));
}

ServerSettings server(const char* host) {
  return ServerSettings{QString::fromLatin1(host), 993, Security::tls, u"ann"_s};
}

// displayName and label are left unset, yet their keys are still written, as null and in the fixed
// order. The password keeps its outer blanks in the JSON, since trimming would change it.
TEST(ImapAccountInput, WritesEightKeysNoneAsNullAndHidesThePassword) {
  const ImapAccountInput input{
      .provider = MailProvider::imap,
      .email = u"ann@example.com"_s,
      .color = u"#112233"_s,
      .imap = server("imap.example.com"),
      .smtp = server("smtp.example.com"),
      .password = u" pa ss "_s,
  };
  const Json written = input.toJson();
  EXPECT_EQ(keysOf(written), (std::vector<std::string>{"provider", "email", "displayName", "label",
                                                       "color", "imap", "smtp", "password"}));
  EXPECT_TRUE(written["displayName"].is_null());
  EXPECT_TRUE(written["label"].is_null());
  EXPECT_EQ(written["password"], " pa ss ");
  EXPECT_EQ(written["imap"]["security"], "tls");

  const QString text = input.toString();
  // Searches for the password without its outer blanks, so a trimmed copy in the text would be
  // found as well.
  EXPECT_FALSE(text.contains(u"pa ss"_s)) << text.toStdString();
  EXPECT_TRUE(text.endsWith(u"password: <hidden>)"_s));
}

// A missing provider reads as imap and missing servers as nullopt. The servers are then written as
// null, and reading those nulls gives an equal result.
TEST(AutoconfigResult, NotFoundWithoutServers) {
  const AutoconfigResult r = AutoconfigResult::fromJson(
      Json::parse(R"({"found": false, "source": "none", "oauthAvailable": false})"));
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.source, AutoconfigSource::none);
  EXPECT_EQ(r.provider, MailProvider::imap);
  EXPECT_EQ(r.imap, std::nullopt);
  EXPECT_EQ(r.smtp, std::nullopt);
  const Json written = r.toJson();
  EXPECT_TRUE(written["imap"].is_null());
  EXPECT_EQ(AutoconfigResult::fromJson(written), r);
}

TEST(AutoconfigResult, ReadsSuggestedServersAndNeedsItsBools) {
  const AutoconfigResult r = AutoconfigResult::fromJson(Json::parse(R"({
    "found": true, "source": "ispdb", "provider": "outlook", "oauthAvailable": true,
    "imap": {"host": "h", "port": 993, "security": "tls", "username": "u"}, "notes": "n"})"));
  EXPECT_EQ(r.imap->host, u"h"_s);
  EXPECT_EQ(r.provider, MailProvider::outlook);
  EXPECT_EQ(r.notes, u"n"_s);
  // Each of these two objects lacks one of the two flags, and neither flag is replaced by a
  // default.
  EXPECT_THROW(AutoconfigResult::fromJson(Json::parse(R"({"found": true})")), JsonReadError);
  EXPECT_THROW(AutoconfigResult::fromJson(Json::parse(R"({"oauthAvailable": true})")),
               JsonReadError);
}

// Both texts are required: an object with only authUrl throws.
TEST(OAuthStart, ReadsBothTexts) {
  const OAuthStart s =
      OAuthStart::fromJson(Json::parse(R"({"authUrl": "https://accounts/x", "state": "s1"})"));
  EXPECT_EQ(s.state, u"s1"_s);
  EXPECT_EQ(OAuthStart::fromJson(s.toJson()), s);
  EXPECT_THROW(OAuthStart::fromJson(Json::parse(R"({"authUrl": "https://accounts/x"})")),
               JsonReadError);
}

}  // namespace
}  // namespace qp
