/*
 * Drives the sign-in screen with simulated typing and clicks against the fixture's fake server and
 * checks what it then shows. The usual path is to shape the server through its store or a scripted
 * answer, build the screen with open(), pass the server step with toAccountStep() and work on the
 * account step. Answers arrive through the event loop, so results are awaited with spinUntil(),
 * while a check placed right after a click sees the request still open. ServerChip is tested on
 * its own.
 */
#include "features/auth/login_screen.h"

#include "auth_fixture.h"
#include "features/auth/login_parts.h"
#include "features/auth/server_check.h"
#include "helpers/screenshot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace qp {
namespace {

using auth::LoginField;

class LoginScreenTest : public test::AuthFixture {
 protected:
  // Replaces the screen of an earlier call. Without a last server the screen starts on the server
  // step and waits for an address; the default width of 480 is below the 880 at which the brand
  // panel appears.
  LoginScreen& open(std::optional<QUrl> lastServer = std::nullopt, QSize size = {480, 900}) {
    screen = std::make_unique<LoginScreen>(makeScope(lastServer));
    screen->resize(size);
    screen->show();
    return *screen;
  }
  // Looks a child up by object name and type. A miss is recorded under that name and yields null,
  // without ending the test.
  template <class W>
  W* find(const char* name) {
    auto* w = screen->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  LoginField* field(const char* name) { return find<LoginField>(name); }
  // Clears first because keyClicks() adds to the text already there, and some tests type into the
  // same field twice.
  void type(const char* name, const QString& text) {
    auto* edit = field(name)->edit();
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  // Reaches QPushButton children only; the eye is a QToolButton and is clicked directly in its
  // test.
  void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
  // The ASSERT ends just this helper: on a timeout the failure is recorded and the calling test
  // runs on.
  void toAccountStep() {
    type("serverField", server.serverUrl().toString());
    click("continueButton");
    ASSERT_TRUE(test::spinUntil([&] { return screen->showsAccountStep(); }));
  }

  std::unique_ptr<LoginScreen> screen;
};

TEST_F(LoginScreenTest, ARememberedServerIsCheckedAtOnce) {
  open(server.serverUrl());
  EXPECT_EQ(field("serverField")->text(), displayServer(server.serverUrl()));
  ASSERT_TRUE(test::spinUntil([&] { return screen->showsAccountStep(); }));
  EXPECT_EQ(screen->mode(), LoginMode::login);
  // A widget gets keyboard focus only in the active window, and a test run may never activate one,
  // so focus is demanded only when the window is active.
  EXPECT_TRUE(field("usernameField")->edit()->hasFocus() || !screen->isActiveWindow());
}

TEST_F(LoginScreenTest, AFailedCheckStaysOnTheServerStepWithItsProblem) {
  open();
  server.script("GET", QStringLiteral("/health"), test::FakeAnswer::bare(502));
  type("serverField", server.serverUrl().toString());
  click("continueButton");
  // The event loop has not been spun since the click, so the check of the server is still under
  // way here.
  EXPECT_TRUE(screen->isBusy());
  EXPECT_FALSE(find<QPushButton>("continueButton")->isEnabled());
  ASSERT_TRUE(test::spinUntil([&] { return !screen->isBusy(); }));
  EXPECT_FALSE(screen->showsAccountStep());
  EXPECT_EQ(screen->error(), server.serverUrl().toString() +
                                 u" answered with an error. Quillpost may still be starting "
                                 u"\u2014 try again in a minute.");
  EXPECT_EQ(field("serverField")->text(), server.serverUrl().toString());
}

TEST_F(LoginScreenTest, ANewServerAsksForItsFirstUser) {
  // With no users on the server the check leads to setup instead of sign-in, so the store is
  // emptied before the screen asks.
  server.store().users = test::Json::array();
  open();
  toAccountStep();
  EXPECT_EQ(screen->mode(), LoginMode::setup);
  EXPECT_EQ(find<QPushButton>("submitButton")->text(), u"Create user");
  EXPECT_TRUE(field("repeatField")->isVisibleTo(screen.get()));
  // No switch to registration while setting up, open or not.
  EXPECT_FALSE(find<QPushButton>("switchModeButton")->isVisibleTo(screen.get()));
}

TEST_F(LoginScreenTest, CreatingChecksEveryFieldAndSendsNothingUntilTheyPass) {
  server.store().users = test::Json::array();
  open();
  toAccountStep();
  // Forgets the requests of the server check, so the final count covers only what the submit click
  // sent.
  server.clearRequests();
  // Two characters, one short of the minimum of 3. The passwords below are both ten long and
  // differ in the last digit, so only the name and the repeat fail.
  type("usernameField", QStringLiteral("al"));
  type("passwordField", QStringLiteral("1234567890"));
  type("repeatField", QStringLiteral("1234567899"));
  click("submitButton");
  EXPECT_EQ(field("usernameField")->error(),
            QStringLiteral("3\u201332 letters, digits, dots, dashes or underscores"));
  EXPECT_EQ(field("passwordField")->error(), std::nullopt);
  EXPECT_EQ(field("repeatField")->error(), QStringLiteral("The passwords don't match"));
  // From now on the fields are checked as they change.
  type("repeatField", QStringLiteral("1234567890"));
  EXPECT_EQ(field("repeatField")->error(), std::nullopt);
  // Gives posted events a turn, so that a request deferred to the event loop would be counted too.
  QTest::qWait(0);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LoginScreenTest, ASetUpRefusedAsForbiddenTurnsIntoSignIn) {
  server.store().users = test::Json::array();
  open();
  toAccountStep();
  // Scripted once the screen is already in setup mode, so the refusal meets it as if a user had
  // been created since the check.
  server.script("POST", QStringLiteral("/auth/setup"),
                test::FakeAnswer::error(403, QStringLiteral("forbidden"), QStringLiteral("Nope")));
  type("usernameField", QStringLiteral("alice"));
  type("passwordField", QStringLiteral("1234567890"));
  type("repeatField", QStringLiteral("1234567890"));
  click("submitButton");
  ASSERT_TRUE(test::spinUntil([&] { return !screen->isBusy() && screen->error(); }));
  EXPECT_EQ(screen->error(), QStringLiteral("This server already has a user. Sign in with it."));
  EXPECT_EQ(screen->mode(), LoginMode::login);
  EXPECT_FALSE(field("repeatField")->isVisibleTo(screen.get()));
  EXPECT_EQ(field("usernameField")->text(), u"alice");
  EXPECT_EQ(find<QPushButton>("submitButton")->text(), u"Sign in");
}

TEST_F(LoginScreenTest, RegistrationIsOfferedOnlyWhereItIsOpen) {
  // The open case comes last on purpose: the clicks after the loop use the screen it leaves
  // behind, where the switch is visible.
  for (const bool open_ : {false, true}) {
    server.store().registrationOpen = open_;
    open();
    toAccountStep();
    EXPECT_EQ(find<QPushButton>("switchModeButton")->isVisibleTo(screen.get()), open_);
  }
  click("switchModeButton");
  EXPECT_EQ(screen->mode(), LoginMode::register_);
  EXPECT_EQ(find<QPushButton>("switchModeButton")->text(), u"Already have a user? Sign in");
  click("switchModeButton");
  EXPECT_EQ(screen->mode(), LoginMode::login);
}

TEST_F(LoginScreenTest, ChangeAfterAFailedSignInClearsPasswordAndError) {
  open();
  toAccountStep();
  type("usernameField", QStringLiteral("alice"));
  type("passwordField", QStringLiteral("wrong"));
  click("submitButton");
  ASSERT_TRUE(test::spinUntil([&] { return screen->error().has_value(); }));
  click("changeServerButton");
  EXPECT_FALSE(screen->showsAccountStep());
  EXPECT_EQ(screen->error(), std::nullopt);
  EXPECT_EQ(field("passwordField")->text(), QString());
  EXPECT_EQ(field("usernameField")->text(), u"alice");
}

TEST_F(LoginScreenTest, TheEyeShowsBothPasswordsAndStaysUsableWhileBusy) {
  server.store().users = test::Json::array();
  open();
  toAccountStep();
  auto* eye = find<QToolButton>("showPasswordButton");
  EXPECT_EQ(eye->toolTip(), u"Show password");
  QTest::mouseClick(eye, Qt::LeftButton);
  EXPECT_EQ(eye->toolTip(), u"Hide password");
  EXPECT_EQ(field("passwordField")->edit()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(field("repeatField")->edit()->echoMode(), QLineEdit::Normal);
  // An answer that never comes keeps the screen busy for the checks below.
  server.script("POST", QStringLiteral("/auth/setup"), test::FakeAnswer::hang());
  type("usernameField", QStringLiteral("alice"));
  type("passwordField", QStringLiteral("1234567890"));
  type("repeatField", QStringLiteral("1234567890"));
  click("submitButton");
  EXPECT_TRUE(screen->isBusy());
  EXPECT_FALSE(field("usernameField")->edit()->isEnabled());
  EXPECT_FALSE(find<QPushButton>("submitButton")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("changeServerButton")->isEnabled());
  EXPECT_TRUE(eye->isEnabled());
}

TEST_F(LoginScreenTest, TheEndedSessionNoticeBelongsToSignInOnly) {
  server.store().registrationOpen = true;
  auto& s = makeScope(server.serverUrl());
  // The session has to end before the screen is built, so that the screen starts out with the
  // expired state.
  s.notifier(sessionProvider)->expire();
  ASSERT_TRUE(test::spinUntil([&] {
    const SessionState session = s.read(sessionProvider);  // kept: loggedOut() points into it
    const auto* out = session.loggedOut();
    return out && out->expired;
  }));
  // Built by hand because open() would make a new scope, and the expired session lives in this
  // one.
  screen = std::make_unique<LoginScreen>(s);
  screen->show();
  ASSERT_TRUE(test::spinUntil([&] { return screen->showsAccountStep(); }));
  auto* notice = find<QWidget>("expiredNotice");
  EXPECT_TRUE(notice->isVisible());
  click("switchModeButton");
  EXPECT_FALSE(notice->isVisible());
  click("switchModeButton");
  EXPECT_TRUE(notice->isVisible());
}

// Qt shows a tooltip that looks like rich text as formatted text, so the address must be escaped
// there, while server() still returns it unchanged.
TEST(ServerChip, ItsTooltipNeverTurnsAnAddressIntoMarkup) {
  auth::ServerChip chip;
  chip.setServer(QStringLiteral("mail.example.com/<b>inbox</b>"));
  EXPECT_EQ(chip.server(), u"mail.example.com/<b>inbox</b>");
  const auto labels = chip.findChildren<ui::TextLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_FALSE(labels.first()->toolTip().contains(u"<b>"));
  EXPECT_TRUE(labels.first()->toolTip().contains(u"&lt;b&gt;inbox"));
}

TEST_F(LoginScreenTest, TheBrandPanelNeedsAWideWindow) {
  // One pixel below the limit; the same screen then gains the panel when resized to 880.
  open(std::nullopt, {879, 700});
  EXPECT_FALSE(screen->showsBrandPanel());
  screen->resize(880, 700);
  EXPECT_TRUE(screen->showsBrandPanel());
}

}  // namespace
}  // namespace qp
