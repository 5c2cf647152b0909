/*
 * Feeds fixed inputs to the helpers that turn account data, server refusals and typed text into
 * wording, yes-or-no answers and colours, and compares the results with exact expected values.
 * Most tests walk a local table, and the case is usually attached to the failure message so that a
 * broken row can be told apart. The current time is passed in as an argument, so the results do
 * not depend on the clock. Errors travel as std::exception_ptr, mostly built by refusal(), while
 * the timeout and the non-API error are made directly in their rows.
 */
#include "core/api/api_exception.h"
#include "core/theme/colors.h"
#include "features/accounts/account_texts.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/accounts_screen.h"
#include "core/widgets/color_picker.h"
#include "features/accounts/oauth_flow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Wraps the exception without throwing it, so a table row can hold it as a plain value. Leaving
// out details gives an exception with none at all, which is a different case from passing an empty
// Json object; the tables use both.
std::exception_ptr refusal(const QString& code, const QString& message,
                           std::optional<Json> details = std::nullopt) {
  return std::make_exception_ptr(ApiException(422, code, message, std::move(details)));
}

TEST(LastSync, CountsWholeUnitsOfTheTimePassed) {
  // A fixed instant keeps the table exact. Units are cut, not rounded: 25 hours is 90,000 seconds,
  // which holds one whole day of 86,400, and 49 hours holds two.
  const Timestamp now = Timestamp::fromMSecsSinceEpoch(1'700'000'000'000);
  const struct {
    // A negative value puts the sync in the future, as when two clocks disagree: -30 becomes now
    // plus 30 seconds and must still read as just now.
    qint64 secondsAgo;
    const char16_t* text;
  } cases[] = {
      {-30, u"Synced just now"},     {59, u"Synced just now"},
      {61, u"Synced 1 minute ago"},  {59 * 60, u"Synced 59 minutes ago"},
      {60 * 60, u"Synced 1 hour ago"}, {23 * 3600, u"Synced 23 hours ago"},
      {25 * 3600, u"Synced 1 day ago"}, {49 * 3600, u"Synced 2 days ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describeLastSync(now.addSecs(-c.secondsAgo), now), QString::fromUtf16(c.text))
        << c.secondsAgo;
  EXPECT_EQ(describeLastSync(std::nullopt, now), u"Not synced yet"_s);
}

TEST(SyncProgress, GroupsDigitsTheEnglishWayAndNeedsATotal) {
  EXPECT_EQ(describeSyncProgress(SyncProgress{u"fetch"_s, 1204, 5000}), u"1,204 of 5,000 messages"_s);
  // A total of zero means there is nothing to measure against, so no text comes back instead of "3
  // of 0".
  EXPECT_EQ(describeSyncProgress(SyncProgress{u"fetch"_s, 3, 0}), std::nullopt);
  EXPECT_EQ(describeSyncProgress(std::nullopt), std::nullopt);
}

TEST(AddressCheck, NeedsOneAtAndADotInsideTheDomain) {
  // Blanks around the address are tolerated, but none may stand inside it, including the no-break
  // space U+00A0 and the em space U+2003. The dot needs text on both sides within the domain,
  // which rules out "@.org" and "example.".
  const std::pair<const char16_t*, bool> cases[] = {
      {u"jane@example.org", true},  {u"  jane@example.org \t", true},
      {u"jane@example", false},     {u"jane@@example.org", false},
      {u"ja ne@example.org", false}, {u"jane@.org", false},
      {u"jane@example.", false},    {u"@example.org", false},
      {u"a@b@c.org", false},
      {u"ja\u00A0ne@example.org", false}, {u"jane@exa\u2003mple.org", false},
  };
  for (const auto& [text, ok] : cases)
    EXPECT_EQ(isEmailAddress(QString::fromUtf16(text)), ok) << QString::fromUtf16(text).toStdString();
}

TEST(PortCheck, AcceptsOneTo65535) {
  // Outer blanks and leading zeros are accepted, so " 00993 " counts as 993. The eleven-digit row
  // does not fit a 32-bit int and must be refused, not wrapped round into the valid range.
  const std::pair<const char*, bool> cases[] = {{"993", true},  {" 00993 ", true}, {"0", false},
                                                {"65535", true}, {"65536", false}, {"", false},
                                                {"-1", false},  {"9 9", false},    {"99999999999", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(isValidPort(QString::fromLatin1(text)), ok) << text;
}

TEST(SaveErrors, EachRefusalIsExplainedAndNamesItsServer) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    // Filled in the order title, message, details. A details value of nullopt means there is
    // nothing further to show.
    SaveError expected;
  };
  // The code picks the title, and the provider detail picks the server: imap reads as incoming,
  // smtp as outgoing. A serverResponse takes the place of the exception's message in the details,
  // so "535 5.7.8 Bad credentials" wins over "Login refused". For validation errors each usable
  // entry gives one line, with the path in front unless it is empty. The entry whose path is the
  // number 3 and the bare string are skipped, so four entries leave two lines.
  const Case cases[] = {
      {"auth without response", refusal(u"auth_failed"_s, u"Login refused"_s, Json{{"provider", "imap"}}),
       {u"Sign-in rejected"_s,
        u"The incoming (IMAP) server did not accept the username or password. Check the password "
        u"\u2014 with two-step verification you need an app password."_s,
        u"Login refused"_s}},
      {"auth with response",
       refusal(u"auth_failed"_s, u"Login refused"_s,
               Json{{"provider", "smtp"}, {"serverResponse", "535 5.7.8 Bad credentials"}}),
       {u"Sign-in rejected"_s,
        u"The outgoing (SMTP) server did not accept the username or password. Check the password "
        u"\u2014 with two-step verification you need an app password."_s,
        u"535 5.7.8 Bad credentials"_s}},
      {"tls", refusal(u"connection_failed"_s, u"handshake failed"_s,
                      Json{{"provider", "smtp"}, {"stage", "tls"}}),
       {u"Secure connection failed"_s,
        u"The outgoing (SMTP) server did not accept the secure connection. Check the port and the "
        u"security setting (SSL/TLS or STARTTLS) under Server settings."_s,
        u"handshake failed"_s}},
      {"connect", refusal(u"connection_failed"_s, u"timed out"_s, Json{{"provider", "imap"}, {"stage", "connect"}}),
       {u"Couldn't connect"_s, u"Check the server names, ports and security under Server settings."_s,
        u"timed out"_s}},
      {"provider", refusal(u"provider_error"_s, u"Mailbox locked"_s), {u"The provider reported a problem"_s, u"Mailbox locked"_s, std::nullopt}},
      {"conflict", refusal(u"conflict"_s, u"exists"_s),
       {u"Already connected"_s, u"This address is already connected to Quillpost."_s, std::nullopt}},
      {"validation",
       refusal(u"validation_error"_s, u"Invalid input"_s,
               Json::array({{{"path", "imap.port"}, {"message", "too big"}},
                            {{"path", ""}, {"message", "Address taken"}},
                            {{"path", 3}, {"message", "skipped"}},
                            "not an object"})),
       {u"Please check the form"_s, u"Invalid input"_s, u"imap.port: too big\nAddress taken"_s}},
      {"validation without lines", refusal(u"validation_error"_s, u"Invalid input"_s, Json::object()),
       {u"Please check the form"_s, u"Invalid input"_s, std::nullopt}},
      {"other code", refusal(u"rate_limited"_s, u"Slow down"_s), {u"Could not save"_s, u"Slow down"_s, std::nullopt}},
      {"no answer", std::make_exception_ptr(ApiException(0, u"timeout"_s, u"t"_s)),
       {u"Could not save"_s, u"The server did not respond in time. Check your connection."_s, std::nullopt}},
      {"not an api error", std::make_exception_ptr(std::runtime_error("x")),
       {u"Could not save"_s, u"Something went wrong."_s, std::nullopt}},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure of any of the three comparisons below. They are EXPECT
    // checks, so a wrong title does not hide a wrong message.
    SCOPED_TRACE(c.name);
    const SaveError e = SaveError::from(c.failure);
    EXPECT_EQ(e.title, c.expected.title);
    EXPECT_EQ(e.message, c.expected.message);
    EXPECT_EQ(e.details, c.expected.details);
  }
}

TEST(BackupOnly, OnlyAConflictWithAPositiveCountAsks) {
  // The fraction is cut before the sign is judged: 2.7 gives 2, while 0.5 becomes 0 and so gives
  // no count. The string "3" is not converted, and a valid count under another error code is
  // ignored.
  const struct {
    const char* name;
    std::exception_ptr error;
    std::optional<int> count;
  } cases[] = {
      {"count", refusal(u"conflict"_s, u"m"_s, Json{{"backupOnlyMessages", 3}}), 3},
      {"fraction cut", refusal(u"conflict"_s, u"m"_s, Json{{"backupOnlyMessages", 2.7}}), 2},
      {"zero", refusal(u"conflict"_s, u"m"_s, Json{{"backupOnlyMessages", 0}}), std::nullopt},
      {"negative", refusal(u"conflict"_s, u"m"_s, Json{{"backupOnlyMessages", -2}}), std::nullopt},
      {"below one", refusal(u"conflict"_s, u"m"_s, Json{{"backupOnlyMessages", 0.5}}), std::nullopt},
      {"text", refusal(u"conflict"_s, u"m"_s, Json{{"backupOnlyMessages", "3"}}), std::nullopt},
      {"absent", refusal(u"conflict"_s, u"m"_s, Json::object()), std::nullopt},
      {"no details", refusal(u"conflict"_s, u"m"_s), std::nullopt},
      {"other code", refusal(u"forbidden"_s, u"m"_s, Json{{"backupOnlyMessages", 3}}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(backupOnlyMessages(c.error), c.count) << c.name;
}

TEST(OAuthErrors, KnownCodesInWordsAndTheRestNamed) {
  // The provider decides which company the sentence names: outlook gives Microsoft, gmail gives
  // Google.
  EXPECT_EQ(describeOAuthError(u"access_denied"_s, MailProvider::outlook),
            u"The sign-in was cancelled at Microsoft."_s);
  EXPECT_EQ(describeOAuthError(u"not_configured"_s, MailProvider::gmail),
            u"Sign-in with Google is not set up on your Quillpost server."_s);
  EXPECT_EQ(describeOAuthError(u"missing_refresh_token"_s, MailProvider::gmail),
            u"Google did not grant lasting access. Sign in again; if it keeps happening, remove "
            u"Quillpost from your Google account permissions first."_s);
  // An unknown code is quoted in the text, so a user's report still carries it.
  EXPECT_EQ(describeOAuthError(u"weird"_s, MailProvider::gmail),
            u"Signing in did not work (weird). Please try again."_s);
}

TEST(AuthorisationAddress, OnlyHttpsOrPlainHttpOnThisMachine) {
  // Plain http passes only for the loopback hosts, in name, IPv4 and IPv6 form, whatever the port.
  // An https address without a host is refused too, so the scheme alone is not enough.
  const std::pair<const char*, bool> cases[] = {
      {"https://accounts.google.com/o/oauth2/auth?x=1", true},
      {"http://127.0.0.1:8642/oauth/fake", true},
      {"http://localhost:8642/oauth", true},
      {"http://[::1]:8642/oauth", true},
      {"http://accounts.example.com/oauth", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"quillpost://oauth-complete?accountId=a", false},
      {"https:///nohost", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(isOpenableAuthUrl(QUrl(QString::fromLatin1(url))), ok) << url;
}

TEST(Colours, NamesLabelsAndJoins) {
  EXPECT_EQ(colorName(QColor::fromRgba(kSlateGrey)), u"Slate"_s);
  // A colour without a name of its own falls back to its hex value in upper case.
  EXPECT_EQ(colorName(QColor(0x12, 0xab, 0xcd)), u"#12ABCD"_s);
  EXPECT_EQ(joinNames({u"Work"_s}), u"Work"_s);
  EXPECT_EQ(joinNames({u"Work"_s, u"Home"_s}), u"Work and Home"_s);
  EXPECT_EQ(joinNames({u"Work"_s, u"Home"_s, u"Club"_s}), u"Work, Home and Club"_s);
  // The first two accounts spell one colour differently, with and without the hash and in
  // different case. Both must parse to 0xFF8AB4F8 to share a group.
  Account work{.id = u"1"_s, .label = u"Work"_s, .color = u"#8ab4f8"_s};
  Account home{.id = u"2"_s, .label = u"Home"_s, .color = u"8AB4F8"_s};
  Account odd{.id = u"3"_s, .label = u"Odd"_s, .color = u"not a colour"_s};
  // The odd account stands between the two matching ones, so Home has to join a group that already
  // exists. Groups keep the order in which their colour first appeared.
  const LabelsByColor labels = accountLabelsByColor({work, odd, home});
  // Stops the test here on a wrong size, because the lines below index both entries.
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0].first.rgba(), 0xFF8AB4F8u);
  EXPECT_EQ(labels[0].second, (QStringList{u"Work"_s, u"Home"_s}));
  // Text that cannot be read as a colour lands in the slate grey group, so the account is still
  // listed.
  EXPECT_EQ(labels[1].first.rgba(), kSlateGrey);
  EXPECT_EQ(labels[1].second, QStringList{u"Odd"_s});
}

TEST(Avatar, FirstVisibleCharacterAndAReadableInk) {
  // The initial is a whole visible character, not one UTF-16 unit: the emoji takes two units, and
  // e with a combining accent stays together when raised to upper case. Blank names give a
  // question mark.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"  work", u"W"},       {u"", u"?"},         {u"   ", u"?"},
      {u"\U0001F600 Fun", u"\U0001F600"}, {u"e\u0301cole", u"E\u0301"},
  };
  for (const auto& [name, initial] : cases)
    EXPECT_EQ(AccountAvatar::initial(QString::fromUtf16(name)), QString::fromUtf16(initial));
  // A light background needs dark ink and a dark one needs white. Comparing rgb() leaves the alpha
  // out of this check, while the next line compares the complete QColor.
  EXPECT_EQ(AccountAvatar::textColorOn(QColor(0xF5, 0xE4, 0x85)).rgb(), QColor(Qt::black).rgb());
  EXPECT_EQ(AccountAvatar::textColorOn(QColor(0x33, 0x33, 0x66)), QColor(Qt::white));
}

}  // namespace
}  // namespace qp
