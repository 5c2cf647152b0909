/*
 * Walks through adding an account: the address step, the server's autoconfig answer, the form that
 * answer selects, and the save. Tests script the lookup with lookUp(), which types the address,
 * continues and waits for the page; they then fill in fields by object name and look at the page
 * or the recorded requests. The provider and the OAuth flag in the answer decide between password
 * form, browser sign-in and a mere explanation. Parameterized suites cover refused saves, password
 * captions and help pages that fail to open. Where nothing may be sent, the network is settled
 * before the requests are counted.
 */
#include "accounts_fixture.h"

#include "core/theme/colors.h"
#include "core/widgets/feedback.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/accounts_screen.h"
#include "features/accounts/add_account_screen.h"
#include "features/accounts/oauth_flow.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/text_label.h"
#include "helpers/dialog_fit.h"
#include "helpers/fake_opener.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

Json settingsJson(const char* host, int port, const char* security, const char* user) {
  return {{"host", host}, {"port", port}, {"security", security}, {"username", user}};
}

// The source follows from `found`: "ispdb" when true, "none" when false. Pass nullptr for a server
// the lookup does not know.
Json lookup(bool found, const char* provider, bool oauth, Json imap, Json smtp,
            Json notes = nullptr) {
  return {{"found", found}, {"source", found ? "ispdb" : "none"}, {"provider", provider},
          {"oauthAvailable", oauth}, {"imap", imap}, {"smtp", smtp}, {"notes", notes}};
}

class AddAccountTest : public AccountsFixture {
 protected:
  void open() {
    start(u"/settings/accounts/add"_s);
    ASSERT_NE(screen(), nullptr);
  }
  AddAccountScreen* screen() { return pageAs<AddAccountScreen>(); }
  // Leaving the page counts as settled too, because a successful save replaces it with the account
  // list.
  void settle() { ASSERT_TRUE(spinUntil([&] { return !screen() || !screen()->isBusy(); })); }
  // Types the address and continues with the server's answer to the lookup.
  void lookUp(const QString& address, const Json& answer) {
    // The answer has to be in place before the click, as that is what sends the lookup.
    server.script("GET", u"/accounts/autoconfig"_s, FakeAnswer::json(answer));
    type(u"addressField"_s, address);
    click(u"continueButton"_s);
    settle();
  }
  // Unlike child(), it does not fail the test when the widget is missing, so it can also state
  // that something is absent or hidden.
  bool shows(const QString& name) {
    for (auto* w : window->findChildren<QWidget*>(name))
      if (w->isVisible()) return true;
    return false;
  }
};

TEST_F(AddAccountTest, AnImapDomainWithSettingsIsSavedWithOneTestedRequest) {
  addAccount(accountJson(u"acc_1"_s, 0, u"Home"_s));
  // The existing account supplies the name proposed for the new one.
  server.store().accounts[0]["displayName"] = "Ada Lovelace";
  open();
  // The proposal is the next palette colour, given that #8AB4F8 is already taken.
  EXPECT_EQ(screen()->color().rgba(), nextPaletteColor({u"#8AB4F8"_s}).color.rgba());
  EXPECT_EQ(child<FormField>(u"nameField"_s)->text(), u"Ada Lovelace"_s);
  lookUp(u"  jane@mail.example.org "_s,
         lookup(true, "imap", false, settingsJson("imap.mail.example.org", 993, "unknown", ""),
                settingsJson("smtp.mail.example.org", 465, "unknown", "")));
  const auto asked = server.requestsTo("GET", u"/accounts/autoconfig"_s);
  ASSERT_EQ(asked.size(), 1);
  // The blanks typed around the address are gone from the query.
  EXPECT_EQ(asked[0].queryItems().value(0).second, u"jane@mail.example.org"_s);
  ASSERT_FALSE(screen()->showsAddressStep());
  // Found with IMAP settings: the block stays closed and the fields follow the lookup; an
  // unknown security takes the block's own, whatever the port.
  EXPECT_FALSE(screen()->serverSettingsOpen());
  EXPECT_EQ(screen()->imapFields().securityValue(), Security::tls);
  EXPECT_EQ(screen()->smtpFields().securityValue(), Security::starttls);
  EXPECT_EQ(screen()->smtpFields().port->text(), u"465"_s);
  // The lookup gave an empty user name, so the full address takes its place.
  EXPECT_EQ(screen()->imapFields().username->text(), u"jane@mail.example.org"_s);
  shootBoth(u"add-account-password-form"_s);

  // Blanks are treated differently by field: those around a password belong to it and are sent,
  // while a label or name made only of blanks is sent as null.
  type(u"passwordField"_s, u" secret "_s);
  type(u"labelField"_s, u"  "_s);
  type(u"nameField"_s, u"   "_s);
  click(u"saveButton"_s);
  // Checked before the event loop runs again, so the page has to become busy within the click
  // itself.
  EXPECT_TRUE(screen()->isBusy());
  ASSERT_TRUE(spinUntil([&] { return pageAs<AccountsScreen>() != nullptr; }));
  const auto created = server.requestsTo("POST", u"/accounts"_s);
  ASSERT_EQ(created.size(), 1);
  const Json body = created[0].json();
  QStringList keys;
  for (const auto& [key, value] : body.items()) keys << QString::fromStdString(key);
  // Compares the complete list of keys in the order they were written, so an additional field in
  // the request fails here as well.
  EXPECT_EQ(keys, (QStringList{u"provider"_s, u"email"_s, u"displayName"_s, u"label"_s, u"color"_s,
                               u"imap"_s, u"smtp"_s, u"password"_s}));
  EXPECT_EQ(body["email"], "jane@mail.example.org");
  EXPECT_TRUE(body["displayName"].is_null());
  EXPECT_TRUE(body["label"].is_null());
  EXPECT_EQ(body["password"], " secret ");
  EXPECT_EQ(body["color"], toHex(nextPaletteColor({u"#8AB4F8"_s}).color).toStdString());
  // What is sent is what the form holds, not the raw lookup: "unknown" has become "starttls" and
  // the empty user name the address, while port 465 is kept.
  EXPECT_EQ(body["smtp"], settingsJson("smtp.mail.example.org", 465, "starttls",
                                       "jane@mail.example.org"));
  EXPECT_EQ(accounts().size(), 2);
  EXPECT_EQ(snackText(), u"jane@mail.example.org is connected. The first sync is running."_s);
}

TEST_F(AddAccountTest, AnAddressThatFailsTheCheckSendsNothing) {
  open();
  // Two ways to be wrong: a domain without a dot, and two @ signs.
  for (const QString& typed : {u"jane@example"_s, u"jane@@example.org"_s}) {
    type(u"addressField"_s, typed);
    click(u"continueButton"_s);
    EXPECT_EQ(child<FormField>(u"addressField"_s)->error(),
              u"Enter an e-mail address like jane@example.org"_s);
  }
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(server.requestsTo("GET", u"/accounts/autoconfig"_s).isEmpty());
  EXPECT_TRUE(screen()->showsAddressStep());
}

TEST_F(AddAccountTest, NothingFoundOpensTheServerFormsAndWaitsForThem) {
  open();
  // With neither server known, the block has to open by itself, and the notice names the part of
  // the address after the @.
  lookUp(u"jane@tiny.example"_s, lookup(false, "imap", false, nullptr, nullptr));
  EXPECT_TRUE(screen()->serverSettingsOpen());
  EXPECT_TRUE(shows(u"notFoundNotice"_s));
  EXPECT_TRUE(textsOf(window.get()).contains(u"We couldn't find the settings for tiny.example."_s));
  // Without a lookup result the SMTP port falls back to 587.
  EXPECT_EQ(screen()->smtpFields().port->text(), u"587"_s);
  shootBoth(u"add-account-not-found"_s);
  type(u"passwordField"_s, u"pw"_s);
  // One above the highest valid port, 65535. The host is left empty, so both errors must appear
  // after a single click.
  type(u"imapPort"_s, u"65536"_s);
  click(u"saveButton"_s);
  EXPECT_EQ(child<FormField>(u"imapHost"_s)->error(), u"Enter the server name"_s);
  EXPECT_EQ(child<FormField>(u"imapPort"_s)->error(), u"1\u201365535"_s);
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(server.requestsTo("POST", u"/accounts"_s).isEmpty());
}

TEST_F(AddAccountTest, AClosedBlockWithAnEmptiedFieldOpensAndSendsNothing) {
  open();
  lookUp(u"jane@mail.example.org"_s,
         lookup(true, "imap", false, settingsJson("imap.mail.example.org", 993, "tls", "jane"),
                nullptr));
  // Found IMAP but no SMTP: the block stays closed, yet the SMTP host is missing.
  EXPECT_FALSE(screen()->serverSettingsOpen());
  EXPECT_EQ(screen()->smtpFields().host->text(), QString());
  type(u"passwordField"_s, u"pw"_s);
  // The missing host sits in a closed block where its error could not be seen, so this click opens
  // the block. The password is filled in and must not be blamed.
  click(u"saveButton"_s);
  EXPECT_TRUE(screen()->serverSettingsOpen());
  EXPECT_EQ(child<FormField>(u"passwordField"_s)->error(), std::nullopt);
  // The block is open now, and saving again has to mark the empty host itself.
  click(u"saveButton"_s);
  EXPECT_EQ(child<FormField>(u"smtpHost"_s)->error(), u"Enter the server name"_s);
  type(u"smtpHost"_s, u"  smtp.mail.example.org "_s);
  // The third entry is no encryption, sent as "none" below.
  child<QComboBox>(u"smtpSecurity"_s)->setCurrentIndex(2);
  click(u"saveButton"_s);
  ASSERT_TRUE(spinUntil([&] { return server.requestsTo("POST", u"/accounts"_s).size() == 1; }));
  const Json smtp = server.requestsTo("POST", u"/accounts"_s)[0].json()["smtp"];
  EXPECT_EQ(smtp["host"], "smtp.mail.example.org");
  EXPECT_EQ(smtp["security"], "none");
}

TEST_F(AddAccountTest, AnEmptyPasswordIsAskedForAndBlanksAreAPassword) {
  open();
  lookUp(u"jane@mail.example.org"_s,
         lookup(true, "imap", false, settingsJson("imap.x.org", 993, "tls", "j"),
                settingsJson("smtp.x.org", 587, "starttls", "j")));
  click(u"saveButton"_s);
  EXPECT_EQ(child<FormField>(u"passwordField"_s)->error(), u"Enter the password"_s);
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(server.requestsTo("POST", u"/accounts"_s).isEmpty());
  // Three blanks are not empty: they pass the check and go out unchanged.
  type(u"passwordField"_s, u"   "_s);
  click(u"saveButton"_s);
  ASSERT_TRUE(spinUntil([&] { return server.requestsTo("POST", u"/accounts"_s).size() == 1; }));
  EXPECT_EQ(server.requestsTo("POST", u"/accounts"_s)[0].json()["password"], "   ");
}

// One answer of the server to a save and what the page makes of it: the title of the notice and
// whether the server settings open. `details` may be null, an object or an array, depending on the
// code.
struct Refusal {
  const char* name;
  int status;
  const char* code;
  Json details;
  const char16_t* title;
  bool opensSettings;
};

class SaveRefusalTest : public AddAccountTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SaveRefusalTest, TheNoticeExplainsItAndTheFormStays) {
  const Refusal& r = GetParam();
  open();
  lookUp(u"jane@mail.example.org"_s,
         lookup(true, "imap", false, settingsJson("imap.x.org", 993, "tls", "j"),
                settingsJson("smtp.x.org", 587, "starttls", "j")));
  type(u"passwordField"_s, u"pw"_s);
  // Scripted after the lookup and before the click, so that the save is what meets the refusal.
  server.script("POST", u"/accounts"_s,
                FakeAnswer::error(r.status, QString::fromLatin1(r.code), u"The server says no"_s,
                                  r.details));
  click(u"saveButton"_s);
  settle();
  ASSERT_TRUE(screen()->saveError().has_value());
  EXPECT_EQ(screen()->saveError()->title, QString::fromUtf16(r.title));
  EXPECT_TRUE(shows(u"saveErrorNotice"_s));
  // Only connection_failed opens the block, since the server fields are what the user can correct
  // then. The other codes leave it closed.
  EXPECT_EQ(screen()->serverSettingsOpen(), r.opensSettings);
  EXPECT_EQ(child<FormField>(u"passwordField"_s)->text(), u"pw"_s);
  // A refused save must not leave an account behind in the client's list.
  EXPECT_EQ(accounts().size(), 0);
  if (std::string(r.name) == "tls") shootBoth(u"add-account-save-error"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SaveRefusalTest,
    ::testing::Values(
        Refusal{"auth", 422, "auth_failed", Json{{"provider", "imap"}}, u"Sign-in rejected", false},
        Refusal{"tls", 422, "connection_failed", Json{{"provider", "smtp"}, {"stage", "tls"}},
                u"Secure connection failed", true},
        Refusal{"connect", 422, "connection_failed", nullptr, u"Couldn't connect", true},
        Refusal{"provider", 502, "provider_error", nullptr, u"The provider reported a problem",
                false},
        Refusal{"conflict", 409, "conflict", nullptr, u"Already connected", false},
        Refusal{"validation", 422, "validation_error",
                Json::array({{{"path", "email"}, {"message", "bad"}}}), u"Please check the form",
                false},
        Refusal{"other", 500, "internal", nullptr, u"Could not save", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With OAuth available the browser comes first and the password field stays out of sight until it
// is asked for. The user can switch to the app password and back again.
TEST_F(AddAccountTest, GmailWithGoogleSignInOffersTheBrowserAndAnAppPassword) {
  open();
  lookUp(u"jane@gmail.com"_s, lookup(true, "gmail", true, settingsJson("imap.gmail.com", 993, "tls", ""),
                                     settingsJson("smtp.gmail.com", 465, "tls", "")));
  EXPECT_TRUE(shows(u"signInButton"_s));
  EXPECT_FALSE(shows(u"passwordField"_s));
  shootBoth(u"add-account-gmail-oauth"_s);
  click(u"appPasswordButton"_s);
  EXPECT_TRUE(shows(u"passwordField"_s));
  EXPECT_TRUE(shows(u"appPasswordGuide"_s));
  const QString guide = textsOf(child<QWidget>(u"appPasswordGuide"_s));
  // The remark that the browser sign-in is not set up would be wrong here, as this server offers
  // it.
  EXPECT_FALSE(guide.contains(u"is not set up on your Quillpost server"_s));
  EXPECT_TRUE(guide.contains(u"Create an app password at myaccount.google.com/apppasswords."_s));
  EXPECT_TRUE(shows(u"oauthInsteadButton"_s));
  click(u"oauthInsteadButton"_s);
  EXPECT_TRUE(shows(u"signInButton"_s));
}

// The same address with the OAuth flag off: the password form comes at once, its guide says why,
// and there is no button leading to a sign-in that cannot work.
TEST_F(AddAccountTest, GmailWithoutGoogleSignInHasOnlyThePasswordWay) {
  open();
  lookUp(u"jane@gmail.com"_s, lookup(true, "gmail", false, settingsJson("imap.gmail.com", 993, "tls", ""),
                                     settingsJson("smtp.gmail.com", 465, "tls", "")));
  EXPECT_TRUE(shows(u"passwordField"_s));
  EXPECT_TRUE(textsOf(child<QWidget>(u"appPasswordGuide"_s))
                  .contains(u"\u201cSign in with Google\u201d is not set up on your Quillpost "
                            u"server, but an app password works too:"_s));
  EXPECT_FALSE(shows(u"oauthInsteadButton"_s));
  EXPECT_FALSE(shows(u"signInButton"_s));
}

// The password field's caption and the name a screen reader gives it follow the provider.
struct PasswordCaption {
  const char* name;
  QString address;
  const char* provider;
  QString caption;
};

class PasswordCaptionTest : public AddAccountTest,
                            public ::testing::WithParamInterface<PasswordCaption> {};

TEST_P(PasswordCaptionTest, NamesTheKindOfPasswordAsked) {
  const PasswordCaption& c = GetParam();
  open();
  lookUp(c.address, lookup(true, c.provider, false, settingsJson("imap.x.org", 993, "tls", "j"),
                           settingsJson("smtp.x.org", 465, "tls", "j")));
  ASSERT_TRUE(shows(u"passwordField"_s));
  auto* field = child<FormField>(u"passwordField"_s);
  // The visible caption and the accessible name are separate properties, so each is compared with
  // the expected text.
  EXPECT_EQ(field->findChild<ui::TextLabel*>()->text(), c.caption);
  EXPECT_EQ(field->edit()->accessibleName(), c.caption);
}

INSTANTIATE_TEST_SUITE_P(
    AddAccountTest, PasswordCaptionTest,
    ::testing::Values(
        PasswordCaption{"Gmail", u"jane@gmail.com"_s, "gmail", u"App password"_s},
        PasswordCaption{"Imap", u"jane@mail.example.org"_s, "imap", u"Password"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddAccountTest, OutlookWithoutMicrosoftSignInOnlyExplains) {
  open();
  // No OAuth and no servers: a password would be of no use, so neither way to sign in may be
  // offered.
  lookUp(u"jane@outlook.com"_s, lookup(true, "outlook", false, nullptr, nullptr));
  EXPECT_TRUE(shows(u"outlookWarning"_s));
  EXPECT_FALSE(shows(u"passwordField"_s));
  EXPECT_FALSE(shows(u"signInButton"_s));
  shootBoth(u"add-account-outlook-warning"_s);
  click(u"differentAddressButton"_s);
  EXPECT_TRUE(screen()->showsAddressStep());
  // Going back must keep the address, so that it can be edited rather than typed again.
  EXPECT_EQ(child<FormField>(u"addressField"_s)->text(), u"jane@outlook.com"_s);
}

// The help pages of the provider steps open through the desktop's opener; one that fails says
// so with the page's address.
struct HelpPage {
  const char* name;
  QString address;
  const char* provider;
  const char* button;
  // A function, so the address is fetched when the test runs and not while the table of cases is
  // being built.
  const QUrl& (*page)();
};

class HelpPageTest : public AddAccountTest, public ::testing::WithParamInterface<HelpPage> {};

TEST_P(HelpPageTest, APageThatCannotBeOpenedSaysSo) {
  const HelpPage& c = GetParam();
  FakeOpener xdgOpen;
  extraOverrides.push_back(openExternalLinkProvider.overrideWithValue(
      OpenExternalLink(xdgOpen.launcher(timers, u"exit 4"_s))));
  open();
  lookUp(c.address, lookup(true, c.provider, false, settingsJson("imap.x.org", 993, "tls", "j"),
                           settingsJson("smtp.x.org", 465, "tls", "j")));
  click(QString::fromLatin1(c.button));
  ASSERT_TRUE(spinUntil([&] { return !snackText().isEmpty(); }));
  // The opener receives the fully encoded address, while the message below shows the form that is
  // easier to read.
  EXPECT_EQ(xdgOpen.recordedArgs(), c.page().toString(QUrl::FullyEncoded));
  EXPECT_EQ(snackText(), u"Could not open "_s + c.page().toString());
}

INSTANTIATE_TEST_SUITE_P(
    AddAccountTest, HelpPageTest,
    ::testing::Values(HelpPage{"MicrosoftSetupGuide", u"jane@outlook.com"_s, "outlook",
                               "setupGuideButton", &QuillpostLinks::microsoftSetup},
                      HelpPage{"GoogleAppPasswords", u"jane@gmail.com"_s, "gmail",
                               "appPasswordsButton", &QuillpostLinks::googleAppPasswords}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddAccountTest, ImapWithOAuthAvailableStillAsksForAPassword) {
  open();
  // The OAuth flag is true but the provider is plain IMAP, which has no browser sign-in here, so
  // the flag alone must not hide the password field.
  lookUp(u"jane@mail.example.org"_s,
         lookup(true, "imap", true, settingsJson("imap.x.org", 993, "tls", "j"),
                settingsJson("smtp.x.org", 587, "starttls", "j")));
  EXPECT_TRUE(shows(u"passwordField"_s));
  EXPECT_FALSE(shows(u"signInButton"_s));
}

TEST_F(AddAccountTest, AFailedLookupIsShownOnTheAddressStep) {
  open();
  shootBoth(u"add-account-address"_s);
  server.script("GET", u"/accounts/autoconfig"_s, FakeAnswer::error(503, u"unavailable"_s,
                                                                    u"Lookup is down"_s));
  type(u"addressField"_s, u"jane@mail.example.org"_s);
  click(u"continueButton"_s);
  settle();
  EXPECT_TRUE(screen()->showsAddressStep());
  // The server's own message is passed on, not replaced by a general one.
  EXPECT_EQ(screen()->error(), u"Lookup is down"_s);
  EXPECT_TRUE(textsOf(window.get()).contains(u"Lookup is down"_s));
}

TEST_F(AddAccountTest, ChangeGoesBackKeepingWhatWasTypedButThePassword) {
  open();
  lookUp(u"jane@mail.example.org"_s,
         lookup(true, "imap", false, settingsJson("imap.x.org", 993, "tls", "j"),
                settingsJson("smtp.x.org", 587, "starttls", "j")));
  type(u"passwordField"_s, u"pw"_s);
  type(u"labelField"_s, u"Work"_s);
  click(u"changeButton"_s);
  EXPECT_TRUE(screen()->showsAddressStep());
  // The page is back at the address step, so child() may find these fields hidden; it returns a
  // hidden match when no visible one exists.
  EXPECT_EQ(child<FormField>(u"passwordField"_s)->text(), QString());
  EXPECT_EQ(child<FormField>(u"labelField"_s)->text(), u"Work"_s);
}

// Every button and entry of the password form shows its "&" ("Test & save", not "Test _save").
TEST_F(AddAccountTest, ThePasswordFormShowsEveryAmpersand) {
  open();
  lookUp(u"jane@mail.example.org"_s,
         lookup(true, "imap", false, settingsJson("imap.mail.example.org", 993, "unknown", ""),
                settingsJson("smtp.mail.example.org", 465, "unknown", "")));
  ASSERT_FALSE(screen()->showsAddressStep());
  // The list names the texts that lose an ampersand, so a failure shows which ones they are.
  EXPECT_EQ(eatenAmpersands(window.get()), std::vector<std::string>{});
  auto* save = child<QPushButton>(u"saveButton"_s);
  EXPECT_EQ(ui::literalText(save), u"Test & save"_s);
  // Qt takes a single & in a button's text as the mark of a shortcut key and does not draw it. An
  // empty shortcut confirms that the sign is shown as text.
  EXPECT_TRUE(save->shortcut().isEmpty());
}

}  // namespace
}  // namespace qp::test
