/*
 * Runs the browser sign-in from the add-account and the account edit page against the fake server,
 * with the browser launcher replaced and the five-minute wait driven by advance(). A helper first
 * brings the app to an open waiting page; from there a test sends a server event or a deep link,
 * clicks a button or lets time pass. It then checks whether the waiting page closed or stayed, and
 * what the page beneath it reports. Answers, launcher results and existing accounts have to be set
 * up before the step that uses them, and results that arrive asynchronously are awaited with
 * spinUntil.
 */
#include "accounts_fixture.h"

#include "core/providers/local_state.h"
#include "core/widgets/feedback.h"
#include "features/accounts/account_edit_screen.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/add_account_screen.h"
#include "features/accounts/oauth_flow.h"
#include "helpers/fake_opener.h"
#include "platform/ui/text_label.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp::test {
namespace {

// The lookup answer that makes the add page offer signInButton: OAuth is available and there are
// no IMAP or SMTP settings to fill in.
Json oauthLookup(const char* provider) {
  return {{"found", true}, {"source", "preset"}, {"provider", provider}, {"oauthAvailable", true},
          {"imap", nullptr}, {"smtp", nullptr}, {"notes", nullptr}};
}

// Builds on accountJson and overwrites the fields that matter to a sign-in. The label "Mail" is
// what the snack texts later name, and the status decides whether a reconnect counts as done.
Json gmailAccount(const QString& id, const QString& email, const char* status = "initial_sync") {
  Json a = accountJson(id, 5, u"Mail"_s);
  a["provider"] = "gmail";
  a["authType"] = "oauth2";
  a["email"] = email.toStdString();
  a["status"] = status;
  return a;
}

class OAuthFlowTest : public AccountsFixture {
 protected:
  // The add-account page of a Gmail address, signing in: the waiting page is open.
  void waitForSignIn(const QString& address = u"jane@gmail.com"_s, const QString& label = {}) {
    start(u"/settings/accounts/add"_s);
    // Has to be scripted before continueButton is clicked, because that click triggers the lookup.
    server.script("GET", u"/accounts/autoconfig"_s, FakeAnswer::json(oauthLookup("gmail")));
    type(u"addressField"_s, address);
    click(u"continueButton"_s);
    ASSERT_TRUE(spinUntil([&] { return window->findChild<QWidget*>(u"signInButton"_s); }));
    // An empty label leaves the field as the page shows it.
    if (!label.isEmpty()) type(u"labelField"_s, label);
    click(u"signInButton"_s);
    ASSERT_TRUE(spinUntil([&] { return waiting() != nullptr; }));
  }
  // Hidden instances are skipped, so null means that no waiting page is on show, not that none
  // exists.
  OAuthWaitingScreen* waiting() {
    for (auto* w : window->findChildren<OAuthWaitingScreen*>())
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Publishes the link through the app's own provider, then processes events so that queued
  // reactions have run before the caller checks anything. Requests that the link sets off may
  // still be under way; tests that expect no change settle the network as well.
  void link(const QString& text) {
    scope().read(deepLinksProvider)->publish(QUrl(text));
    QCoreApplication::processEvents();
  }
  // Sends the account nested as data.account, next to the event's type.
  void accountEvent(const char* type, const Json& account) {
    sendEvent({{"type", type}, {"data", {{"account", account}}}});
  }
  bool waitingClosed() {
    return spinUntil([&] { return waiting() == nullptr; });
  }
};

TEST_F(OAuthFlowTest, TheServerStartsItAndTheBrowserOpensItsAddress) {
  waitForSignIn(u"jane@gmail.com"_s, u"Private"_s);
  const auto starts = server.requestsTo("POST", u"/accounts/oauth/start"_s);
  ASSERT_EQ(starts.size(), 1);
  const Json body = starts[0].json();
  QStringList keys;
  for (const auto& [key, value] : body.items()) keys << QString::fromStdString(key);
  // Compares the order as well as the set of keys, so an extra field fails too. Json has to keep
  // insertion order for this: sorted, "color" would come first.
  EXPECT_EQ(keys, (QStringList{u"provider"_s, u"label"_s, u"color"_s, u"loginHint"_s}));
  EXPECT_EQ(body["label"], "Private");
  EXPECT_EQ(body["loginHint"], "jane@gmail.com");
  // The browser is opened asynchronously, so an open waiting page does not yet mean that the
  // address was passed on.
  ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened.last(), QUrl(u"https://accounts.example.com/oauth?provider=gmail"_s));
  EXPECT_TRUE(waiting()->isWaiting());
  EXPECT_EQ(waiting()->title(), u"Finish signing in in your browser\u2026"_s);
  const QString texts = textsOf(waiting());
  EXPECT_TRUE(texts.contains(u"Connect jane@gmail.com to Quillpost?"_s));
  EXPECT_TRUE(texts.contains(u"Google may say that it hasn\u2019t verified the app."_s));
  shootBoth(u"oauth-waiting"_s);
}

TEST_F(OAuthFlowTest, AnAccountCreatedEventEndsItAndThePageReportsIt) {
  waitForSignIn();
  accountEvent("account.created", gmailAccount(u"acc_new"_s, u"jane@gmail.com"_s));
  ASSERT_TRUE(waitingClosed());
  // The add page closes as well, since its task is done once the account exists.
  EXPECT_TRUE(spinUntil([&] { return pageAs<AddAccountScreen>() == nullptr; }));
  EXPECT_EQ(snackText(), u"Mail is connected. The first sync is running."_s);
  // The test never puts acc_new into server.store(), so the event itself has to bring it into the
  // list.
  const auto list = accounts();
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const Account& a) { return a.id == u"acc_new"; }));
}

TEST_F(OAuthFlowTest, AnotherMailboxThanTypedIsConnectedAndSaidSo) {
  waitForSignIn();
  accountEvent("account.created", gmailAccount(u"acc_new"_s, u"other@gmail.com"_s));
  ASSERT_TRUE(waitingClosed());
  EXPECT_TRUE(spinUntil([&] { return pageAs<AddAccountScreen>() == nullptr; }));
  EXPECT_EQ(snackText(), u"You signed in as other@gmail.com, not jane@gmail.com, so other@gmail.com "
                         u"was connected. To add jane@gmail.com, add it again and sign in with that "
                         u"address."_s);
}

TEST_F(OAuthFlowTest, TheLinkOfTheNewAccountEndsItOnceTheListHoldsIt) {
  waitForSignIn();
  // The link carries only an id, so the account must be in the store before the link makes the app
  // read the list again.
  server.store().accounts.push_back(gmailAccount(u"acc_new"_s, u"jane@gmail.com"_s));
  link(u"quillpost://oauth-complete?accountId=acc_new"_s);
  ASSERT_TRUE(waitingClosed());
  // One read from before acc_new existed and at least one after the link.
  EXPECT_GE(server.requestsTo("GET", u"/accounts"_s).size(), 2);
}

TEST_F(OAuthFlowTest, LinksForAnotherAccountOrOfAnotherKindChangeNothing) {
  // Added before the sign-in starts, which makes acc_old a known account rather than the result of
  // this sign-in.
  addAccount(gmailAccount(u"acc_old"_s, u"old@gmail.com"_s, "ok"));
  waitForSignIn();
  // In order: an account that was there before, an id the list does not hold, a wrong host, a
  // wrong scheme even with an error, and a link with neither id nor error.
  for (const QString& text :
       {u"quillpost://oauth-complete?accountId=acc_old"_s, u"quillpost://oauth-complete?accountId=nope"_s,
        u"quillpost://elsewhere?accountId=acc_old"_s, u"https://oauth-complete?error=x"_s,
        u"quillpost://oauth-complete"_s}) {
    link(text);
    // A link may cause a list request; its answer has to be in before "still waiting" means
    // anything.
    ASSERT_TRUE(network->settle());
    ASSERT_NE(waiting(), nullptr) << text.toStdString();
    EXPECT_TRUE(waiting()->isWaiting()) << text.toStdString();
  }
  // An account that existed before and is fine does not end a new sign-in.
  accountEvent("account.updated", gmailAccount(u"acc_old"_s, u"old@gmail.com"_s, "ok"));
  EXPECT_NE(waiting(), nullptr);
}

TEST_F(OAuthFlowTest, AnErrorLinkStopsTheWaitAndTheTimeOutThen) {
  waitForSignIn();
  // The error decides the outcome even though the link also carries an accountId.
  link(u"quillpost://oauth-complete?error=access_denied&accountId=acc_x"_s);
  ASSERT_NE(waiting(), nullptr);
  EXPECT_EQ(waiting()->error(), u"The sign-in was cancelled at Google."_s);
  EXPECT_EQ(waiting()->title(), u"Signing in did not work"_s);
  EXPECT_TRUE(child<QWidget>(u"tryAgainButton"_s)->isVisible());
  // The whole five minutes pass after the error. A timer still running would replace the error
  // with the timed-out state.
  advance(5 * 60 * 1000);
  EXPECT_FALSE(waiting()->isTimedOut());
  shootBoth(u"oauth-error"_s);
  // Later endings still count.
  accountEvent("account.created", gmailAccount(u"acc_new"_s, u"jane@gmail.com"_s));
  EXPECT_TRUE(waitingClosed());
}

TEST_F(OAuthFlowTest, FiveMinutesWithoutAnEndAskAndKeepWaitingStartsThemAgain) {
  waitForSignIn();
  // Stops at 299,999 ms, so the next single millisecond pins the limit to exactly 300,000.
  advance(5 * 60 * 1000 - 1);
  EXPECT_FALSE(waiting()->isTimedOut());
  advance(1);
  ASSERT_TRUE(waiting()->isTimedOut());
  EXPECT_EQ(waiting()->title(), u"Didn\u2019t hear back from your browser"_s);
  shootBoth(u"oauth-timed-out"_s);
  click(u"keepWaitingButton"_s);
  EXPECT_TRUE(waiting()->isWaiting());
  // Keep waiting grants a full new period, again exact to the millisecond, not a short extension.
  advance(5 * 60 * 1000 - 1);
  EXPECT_FALSE(waiting()->isTimedOut());
  advance(1);
  EXPECT_TRUE(waiting()->isTimedOut());
}

// One outcome of opening the browser. Each case's `never` is taken from the other case's message,
// so a page showing both texts fails.
struct BrowserCase {
  const char* name;
  bool opens;
  const char16_t* says;     // in the page's text
  const char16_t* never;    // nowhere on the page
};

class BrowserOutcome : public OAuthFlowTest, public ::testing::WithParamInterface<BrowserCase> {};

// The page tells what happened to the browser: a page that was not opened is never said to be,
// and its address can be selected and copied from the warning.
TEST_P(BrowserOutcome, ThePageSaysWhetherTheBrowserOpened) {
  const BrowserCase& c = GetParam();
  // Must be set before the sign-in starts, because the launcher is called during it.
  browserOpens = c.opens;
  waitForSignIn();
  ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
  ASSERT_TRUE(spinUntil([&] { return waiting()->browserFailed() == !c.opens; }));
  const QString texts = textsOf(waiting());
  EXPECT_TRUE(texts.contains(QString::fromUtf16(c.says))) << texts.toStdString();
  EXPECT_FALSE(texts.contains(QString::fromUtf16(c.never))) << texts.toStdString();
  auto* warning = child<QWidget>(u"browserWarning"_s);
  EXPECT_EQ(warning->isVisible(), !c.opens);
  // The remaining checks concern the warning, which is visible only when opening failed.
  if (c.opens) return;
  auto* address = warning->findChild<ui::TextLabel*>(u"browserWarningText"_s);
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(address->isSelectable());
  address->selectAll();
  // The newline in the expected ending puts the address on a line of its own, as the last thing in
  // the warning.
  EXPECT_TRUE(address->selectedText().endsWith(
      u"\nhttps://accounts.example.com/oauth?provider=gmail"_s));
  shootBoth(u"oauth-browser-failed"_s);
}

INSTANTIATE_TEST_SUITE_P(
    OAuthFlowTest, BrowserOutcome,
    ::testing::Values(BrowserCase{"opened", true, u"We opened Google's sign-in page",
                                  u"could not be opened"},
                      BrowserCase{"notOpened", false,
                                  u"Quillpost couldn\u2019t open Google's sign-in page",
                                  u"We opened"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the desktop's opener behind the launcher: one that fails is a browser that did not open.
TEST_F(OAuthFlowTest, AFailingDesktopOpenerIsABrowserThatDidNotOpen) {
  FakeOpener xdgOpen;
  // The override has to be in place before waitForSignIn starts the app. The script's exit status
  // 3 stands for an opener that ran but failed.
  extraOverrides.push_back(openExternalLinkProvider.overrideWithValue(
      OpenExternalLink(xdgOpen.launcher(timers, u"exit 3"_s))));
  waitForSignIn();
  ASSERT_TRUE(spinUntil([&] { return waiting()->browserFailed(); }));
  // Shows that the opener really was run, with the address as its whole argument list.
  EXPECT_EQ(xdgOpen.recordedArgs(), u"https://accounts.example.com/oauth?provider=gmail"_s);
  const QString texts = textsOf(waiting());
  EXPECT_TRUE(texts.contains(u"Quillpost couldn\u2019t open Google's sign-in page"_s))
      << texts.toStdString();
  EXPECT_FALSE(texts.contains(u"We opened"_s));
  EXPECT_TRUE(child<QWidget>(u"browserWarning"_s)->isVisible());
  // A failed opener does not end the sign-in: the user can still open the address by hand.
  EXPECT_TRUE(waiting()->isWaiting());
}

TEST_F(OAuthFlowTest, TryAgainStartsAnewAndReplacesTheAddressToOpenByHand) {
  browserOpens = false;
  waitForSignIn();
  ASSERT_TRUE(spinUntil([&] { return waiting()->browserFailed(); }));
  EXPECT_TRUE(textsOf(waiting()).contains(u"https://accounts.example.com/oauth?provider=gmail"_s));
  // Lets the first attempt time out, so trying again also has to leave that state and wait anew.
  advance(5 * 60 * 1000);
  // Scripted only now, so that the first start got the fake server's usual answer and the two
  // addresses differ.
  server.script("POST", u"/accounts/oauth/start"_s,
                FakeAnswer::json({{"authUrl", "https://accounts.example.com/second"}, {"state", "s2"}}));
  browserOpens = true;
  click(u"tryAgainButton"_s);
  // The new address replaces the old one only when the second start has been answered, so the
  // checks below wait for it.
  ASSERT_TRUE(spinUntil([&] { return waiting()->authUrl().path() == u"/second"; }));
  EXPECT_TRUE(spinUntil([&] { return !waiting()->browserFailed(); }));
  EXPECT_TRUE(waiting()->isWaiting());
  EXPECT_EQ(opened.last(), QUrl(u"https://accounts.example.com/second"_s));
  EXPECT_EQ(server.requestsTo("POST", u"/accounts/oauth/start"_s).size(), 2);
  // A start refused by the server says so.
  link(u"quillpost://oauth-complete?error=invalid_state"_s);
  server.script("POST", u"/accounts/oauth/start"_s,
                FakeAnswer::error(503, u"unavailable"_s, u"Sign-in is down"_s));
  click(u"tryAgainButton"_s);
  ASSERT_TRUE(spinUntil([&] {
    // The server's message is appended to the page's own sentence.
    return waiting()->error() == u"Signing in could not be started. Sign-in is down"_s;
  }));
}

TEST_F(OAuthFlowTest, TheKeyboardStaysOnTheWaitingPage) {
  waitForSignIn();
  // Without an active window QApplication::focusWidget() can be null and the key presses would
  // have no target.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Checks after each Tab, not just at the end, so focus that leaves the page for a single step
  // and returns is caught too.
  for (int i = 0; i < 12; ++i) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_TRUE(waiting()->isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->objectName().toStdString();
  }
}

TEST_F(OAuthFlowTest, CancelAnswersNothingAndTheSectionStays) {
  waitForSignIn();
  click(u"cancelButton"_s);
  ASSERT_TRUE(waitingClosed());
  // The add page is busy for as long as the sign-in runs. Once it is not, cancelling must have
  // left no error and the same section to start from again.
  ASSERT_TRUE(spinUntil([&] { return !pageAs<AddAccountScreen>()->isBusy(); }));
  EXPECT_EQ(pageAs<AddAccountScreen>()->error(), std::nullopt);
  EXPECT_TRUE(child<QWidget>(u"signInButton"_s)->isVisible());
}

TEST_F(OAuthFlowTest, AnAddressThatIsNotAWebPageNeverReachesTheBrowser) {
  // Repeats the steps of waitForSignIn by hand, since that helper requires a waiting page and here
  // none may open.
  start(u"/settings/accounts/add"_s);
  server.script("GET", u"/accounts/autoconfig"_s, FakeAnswer::json(oauthLookup("gmail")));
  server.script("POST", u"/accounts/oauth/start"_s,
                FakeAnswer::json({{"authUrl", "http://phish.example.com/login"}, {"state", "s"}}));
  type(u"addressField"_s, u"jane@gmail.com"_s);
  click(u"continueButton"_s);
  ASSERT_TRUE(spinUntil([&] { return window->findChild<QWidget*>(u"signInButton"_s); }));
  click(u"signInButton"_s);
  ASSERT_TRUE(spinUntil([&] { return pageAs<AddAccountScreen>()->error().has_value(); }));
  EXPECT_EQ(waiting(), nullptr);
  EXPECT_TRUE(opened.isEmpty());
}

// Signs in again for an account that already exists, so the end is tied to its id instead of to a
// new account appearing.
class ReconnectTest : public OAuthFlowTest {
 protected:
  void reconnect() {
    // The account must exist before the edit page opens on its id, and reauth_required is the
    // state the sign-in has to clear.
    addAccount(gmailAccount(u"acc_1"_s, u"jane@gmail.com"_s, "reauth_required"));
    start(u"/settings/accounts/acc_1"_s);
    ASSERT_NE(pageAs<AccountEditScreen>(), nullptr);
    click(u"signInAgainButton"_s);
    ASSERT_TRUE(spinUntil([&] { return waiting() != nullptr; }));
  }
};

TEST_F(ReconnectTest, OnlyThatAccountNoLongerNeedingASignInEndsIt) {
  reconnect();
  const Json body = server.requestsTo("POST", u"/accounts/oauth/start"_s)[0].json();
  // Compares the whole body: accountId takes the place of the label, color and loginHint that a
  // new account sends.
  EXPECT_EQ(body, (Json{{"provider", "gmail"}, {"accountId", "acc_1"}}));
  EXPECT_TRUE(textsOf(waiting()).contains(u"Reconnect jane@gmail.com for Quillpost?"_s));
  // Neither event may end the wait: the first is about another account, the second about the right
  // one while it still needs a sign-in.
  accountEvent("account.created", gmailAccount(u"acc_2"_s, u"x@gmail.com"_s));
  accountEvent("account.updated", gmailAccount(u"acc_1"_s, u"jane@gmail.com"_s, "reauth_required"));
  ASSERT_NE(waiting(), nullptr);
  // Leaving reauth_required is enough; the status need not be "ok" yet.
  accountEvent("account.updated", gmailAccount(u"acc_1"_s, u"jane@gmail.com"_s, "syncing"));
  ASSERT_TRUE(waitingClosed());
  EXPECT_TRUE(spinUntil([&] { return snackText() == u"Mail is connected again."_s; }));
}

TEST_F(ReconnectTest, ItsLinkEndsItButAnotherAccountsLinkDoesNot) {
  reconnect();
  // acc_9 is in the store and new to the app, which would end an add-account sign-in. Here it must
  // not, because the reconnect waits for acc_1.
  server.store().accounts.push_back(gmailAccount(u"acc_9"_s, u"z@gmail.com"_s));
  link(u"quillpost://oauth-complete?accountId=acc_9"_s);
  ASSERT_TRUE(network->settle());
  ASSERT_NE(waiting(), nullptr);
  // The link alone ends it: the test leaves the stored status of acc_1 as it was.
  link(u"quillpost://oauth-complete?accountId=acc_1"_s);
  EXPECT_TRUE(waitingClosed());
}

}  // namespace
}  // namespace qp::test
