/*
 * Drives the login screen with synthetic mouse and key events against the fixture's fake server. A
 * test prepares the server's store or scripts an answer, opens the screen, passes the server step
 * and then works on the account step, whose mode follows from what the server reported. Requests
 * finish only while the event loop turns, so a test waits with spinUntil() before it looks at a
 * result, and a store change or script has to be in place before the click that sends the request.
 * The later tests cover the keyboard path and sample pixels of grabbed images.
 */
#include "features/auth/login_screen.h"

#include "auth_fixture.h"
#include "core/theme/colors.h"
#include "core/theme/quillpost_theme.h"
#include "core/widgets/sample_mail_row.h"
#include "features/auth/login_parts.h"
#include "features/auth/server_check.h"
#include "helpers/network_probe.h"
#include "helpers/screenshot.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/theme_controller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace qp {
namespace {

using auth::LoginField;

// The server is made public here because the keyboard cases further down are free functions and
// lambdas that reach the fixture through a reference.
class LoginScreenTest : public test::AuthFixture {
 public:
  using AuthFixture::makeScope;
  using AuthFixture::server;

  // Without a last server the screen waits on the server step. The default width of 480 is below
  // the 880 at which the brand panel appears. A second call makes the new scope and the new screen
  // before the assignment destroys the old one, and a reference from an earlier call is dangling
  // after that.
  LoginScreen& open(std::optional<QUrl> lastServer = std::nullopt, QSize size = {480, 900}) {
    screen = std::make_unique<LoginScreen>(makeScope(lastServer));
    screen->resize(size);
    screen->show();
    return *screen;
  }
  // Looks a child up by object name and type, so both must match. EXPECT_NE records the name of a
  // widget that wasn't found but doesn't end the test, and the caller then gets null.
  template <class W>
  W* find(const char* name) {
    auto* w = screen->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  LoginField* field(const char* name) { return find<LoginField>(name); }
  // Clears first, so a second call replaces the text instead of adding to it. The key events go
  // straight to the edit and the focus stays where it was; tests about focus use enter() instead.
  void type(const char* name, const QString& text) {
    auto* edit = field(name)->edit();
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  void click(const char* name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
  // The server is asked during this call, so what the account step depends on, such as the users
  // or open registration, must be set before it. ASSERT_TRUE returns from this helper only; the
  // calling test goes on after a failure.
  void toAccountStep() {
    type("serverField", server.serverUrl().toString());
    click("continueButton");
    ASSERT_TRUE(test::spinUntil([&] { return screen->showsAccountStep(); }));
  }

  // A member of the derived class is destroyed before those of its base, so the screen is gone
  // before the fixture's server is.
  std::unique_ptr<LoginScreen> screen;
};

TEST_F(LoginScreenTest, ARememberedServerIsCheckedAtOnce) {
  open(server.serverUrl());
  EXPECT_EQ(field("serverField")->text(), displayServer(server.serverUrl()));
  ASSERT_TRUE(test::spinUntil([&] { return screen->showsAccountStep(); }));
  EXPECT_EQ(screen->mode(), LoginMode::login);
  // hasFocus() is true only in the active window. Where the platform doesn't activate the window,
  // the second half keeps the test from failing for that reason.
  EXPECT_TRUE(field("usernameField")->edit()->hasFocus() || !screen->isActiveWindow());
}

TEST_F(LoginScreenTest, AFailedCheckStaysOnTheServerStepWithItsProblem) {
  open();
  // Scripted before the click, since the click starts the health request.
  server.script("GET", QStringLiteral("/health"), test::FakeAnswer::bare(502));
  type("serverField", server.serverUrl().toString());
  click("continueButton");
  // Read without turning the event loop: the screen has to be busy as soon as the click returns,
  // or a second click could start another check.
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
  // With no users in the store the server reports that set-up is required, and that puts the
  // account step into setup mode.
  server.store().users = test::Json::array();
  open();
  toAccountStep();
  EXPECT_EQ(screen->mode(), LoginMode::setup);
  EXPECT_EQ(find<QPushButton>("submitButton")->text(), u"Create user");
  // isVisibleTo() asks whether the field would show whenever the screen does, so the result
  // doesn't depend on the window itself being on display.
  EXPECT_TRUE(field("repeatField")->isVisibleTo(screen.get()));
  // No switch to registration while setting up, open or not.
  EXPECT_FALSE(find<QPushButton>("switchModeButton")->isVisibleTo(screen.get()));
}

TEST_F(LoginScreenTest, CreatingChecksEveryFieldAndSendsNothingUntilTheyPass) {
  server.store().users = test::Json::array();
  open();
  toAccountStep();
  // Drops the requests of the server check, so that the list at the end holds only what the submit
  // click caused.
  server.clearRequests();
  test::NetworkProbe network(*scope->read(httpClientProvider));
  // Two of the three fields are wrong on purpose: "al" is one character short of the minimum of 3,
  // and the repeat ends in 9 where the password ends in 0. The password has exactly the 10
  // characters needed and must stay without an error.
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
  // The counts are read after the network has settled, not right after the click, when a late
  // request might not show yet.
  ASSERT_TRUE(network.settle());
  EXPECT_EQ(network.sent(), 0);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LoginScreenTest, ASetUpRefusedAsForbiddenTurnsIntoSignIn) {
  server.store().users = test::Json::array();
  open();
  toAccountStep();
  // Scripted after the account step is reached: the status must still ask for set-up so that the
  // form opens in setup mode, and only the submit is then refused.
  server.script("POST", QStringLiteral("/auth/setup"),
                test::FakeAnswer::error(403, QStringLiteral("forbidden"), QStringLiteral("Nope")));
  type("usernameField", QStringLiteral("alice"));
  type("passwordField", QStringLiteral("1234567890"));
  type("repeatField", QStringLiteral("1234567890"));
  click("submitButton");
  ASSERT_TRUE(test::spinUntil([&] { return !screen->isBusy() && screen->error(); }));
  // The sentence belongs to setup mode although the screen is in login mode by now. The error
  // therefore has to be described with the mode of the failed request; described as a login, the
  // same code would give the server's own "Nope".
  EXPECT_EQ(screen->error(), QStringLiteral("This server already has a user. Sign in with it."));
  EXPECT_EQ(screen->mode(), LoginMode::login);
  EXPECT_FALSE(field("repeatField")->isVisibleTo(screen.get()));
  EXPECT_EQ(field("usernameField")->text(), u"alice");
  EXPECT_EQ(find<QPushButton>("submitButton")->text(), u"Sign in");
  // The fields keep what was typed, the hidden repeat field too.
  EXPECT_EQ(field("passwordField")->text(), u"1234567890");
  EXPECT_EQ(field("repeatField")->text(), u"1234567890");
}

// The keyring's prompt cancelled: the form says the session could not be kept, and the session
// the server opened for it is gone there, device and all.
TEST_F(LoginScreenTest, ASessionTheKeyringWouldNotKeepIsEndedOnTheServer) {
  open();
  toAccountStep();
  // Only writing to the storage fails. The password is right, so the server does open a session,
  // and the failure comes when the client tries to keep it.
  secure->setFailure(os::MemorySecureStorage::Operation::write, QStringLiteral("cancelled"));
  type("usernameField", QStringLiteral("alice"));
  type("passwordField", QStringLiteral("correct horse"));
  click("submitButton");
  ASSERT_TRUE(test::spinUntil([&] { return !screen->isBusy() && screen->error(); }));
  EXPECT_EQ(screen->error(), kSessionNotKept);
  // Exactly one logout is expected, and both the token and the session must be gone from the
  // store. A screen that merely forgot the session would leave them there.
  EXPECT_EQ(server.requestsTo("POST", QStringLiteral("/auth/logout")).size(), 1u);
  EXPECT_TRUE(server.store().tokens.isEmpty());
  EXPECT_TRUE(server.store().sessions.empty());
  EXPECT_FALSE(scope->read(sessionProvider).isLoggedIn());
  EXPECT_TRUE(screen->showsAccountStep());
  EXPECT_EQ(field("usernameField")->text(), u"alice");
}

TEST_F(LoginScreenTest, RegistrationIsOfferedOnlyWhereItIsOpen) {
  for (const bool open_ : {false, true}) {
    // Set before open(), because the screen learns about registration from the status it fetches
    // during toAccountStep().
    server.store().registrationOpen = open_;
    open();
    toAccountStep();
    EXPECT_EQ(find<QPushButton>("switchModeButton")->isVisibleTo(screen.get()), open_);
  }
  // The loop ended with registration open, so the screen left over from its last round has a
  // visible switch button to click.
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
  // Going back must wait for the refusal; before it there is no error to clear.
  ASSERT_TRUE(test::spinUntil([&] { return screen->error().has_value(); }));
  click("changeServerButton");
  EXPECT_FALSE(screen->showsAccountStep());
  EXPECT_EQ(screen->error(), std::nullopt);
  // The password goes because it was meant for the server being left; the username stays for the
  // next one.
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
  // An answer that never comes holds the screen busy for the rest of the test, so the checks after
  // the click don't race with a reply.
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
  // Built by hand instead of with open(): the session has to be expired before the screen is
  // created, so that the screen starts from the ended session.
  auto& s = makeScope(server.serverUrl());
  s.notifier(sessionProvider)->expire();
  ASSERT_TRUE(test::spinUntil([&] {
    const SessionState session = s.read(sessionProvider);  // kept: loggedOut() points into it
    const auto* out = session.loggedOut();
    // loggedOut() gives null while the session is in another state, so the pointer is tested
    // before the flag.
    return out && out->expired;
  }));
  screen = std::make_unique<LoginScreen>(s);
  screen->show();
  ASSERT_TRUE(test::spinUntil([&] { return screen->showsAccountStep(); }));
  auto* notice = find<QWidget>("expiredNotice");
  EXPECT_TRUE(notice->isVisible());
  // The notice follows the mode: login shows it, register_ hides it, and switching back brings it
  // out again, so it must not be thrown away when hidden.
  click("switchModeButton");
  EXPECT_FALSE(notice->isVisible());
  click("switchModeButton");
  EXPECT_TRUE(notice->isVisible());
}

// Qt tooltips render text that looks like rich text, so the chip has to escape the address for the
// tooltip: "<b>" becomes "&lt;b&gt;". server() still returns the text unescaped.
TEST(ServerChip, ItsTooltipNeverTurnsAnAddressIntoMarkup) {
  auth::ServerChip chip;
  chip.setServer(QStringLiteral("mail.example.com/<b>inbox</b>"));
  EXPECT_EQ(chip.server(), u"mail.example.com/<b>inbox</b>");
  const auto labels = chip.findChildren<ui::TextLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_FALSE(labels.first()->toolTip().contains(u"<b>"));
  EXPECT_TRUE(labels.first()->toolTip().contains(u"&lt;b&gt;inbox"));
}

// ---- keyboard ----------------------------------------------------------------------------------

struct CorrectionCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters and
  // digits only, without blanks.
  const char* name;
  // Brings the screen to the failure, with the keyboard in the field the user typed in last.
  std::function<void(LoginScreenTest&)> fail;
  // The object name of the LoginField that should hold the focus afterwards, not necessarily the
  // one typed in last.
  const char* fieldToCorrect;
  // Found by GoogleTest through the argument's type; it prints the case's name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const CorrectionCase& c, std::ostream* os) { *os << c.name; }
};

class LoginKeyboardTest : public LoginScreenTest,
                          public testing::WithParamInterface<CorrectionCase> {};

TEST_P(LoginKeyboardTest, AfterAFailureTheKeyboardIsBackOnTheFieldToCorrect) {
  // A failed ASSERT inside the case's function only leaves that function, and the checks here run
  // all the same.
  GetParam().fail(*this);
  ASSERT_TRUE(test::spinUntil([&] { return !screen->isBusy(); }));
  auto* edit = field(GetParam().fieldToCorrect)->edit();
  // The screen's own focusWidget() remembers the focused child even if the window isn't active. A
  // busy screen disables its fields, and a disabled widget loses the focus, so the screen has to
  // enable the field first and then give the focus back.
  EXPECT_EQ(screen->focusWidget(), edit);
  EXPECT_TRUE(edit->isEnabled());
}

// Unlike type(), this moves the focus as a user's click would, so the field entered last is the
// one that holds the keyboard when the request starts.
void enter(LoginScreenTest& t, const char* name, const QString& text) {
  auto* edit = t.screen->findChild<LoginField*>(QString::fromLatin1(name))->edit();
  edit->setFocus(Qt::MouseFocusReason);
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Return goes to whatever has the focus, so a case submits from the field it entered last without
// naming it.
void pressReturn(LoginScreenTest& t) {
  QTest::keyClick(t.screen->focusWidget(), Qt::Key_Return);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoginKeyboardTest,
    testing::Values(CorrectionCase{"FailedServerCheck",
                                   [](LoginScreenTest& t) {
                                     t.open();
                                     t.server.script("GET", QStringLiteral("/health"),
                                                     test::FakeAnswer::bare(502));
                                     enter(t, "serverField", t.server.serverUrl().toString());
                                     pressReturn(t);
                                     // Proves that Return started the check. Without this the wait
                                     // for "not busy" in the test would pass at once, even if
                                     // nothing had been sent.
                                     ASSERT_TRUE(t.screen->isBusy());
                                   },
                                   "serverField"},
                    CorrectionCase{"WrongPassword",
                                   [](LoginScreenTest& t) {
                                     t.open();
                                     t.toAccountStep();
                                     enter(t, "usernameField", QStringLiteral("alice"));
                                     // The account's password is "correct horse", so this one is
                                     // refused. The keyboard was in the password field already and
                                     // has to return there.
                                     enter(t, "passwordField", QStringLiteral("battery staple"));
                                     pressReturn(t);
                                     ASSERT_TRUE(t.screen->isBusy());
                                   },
                                   "passwordField"},
                    CorrectionCase{"TakenUsername",
                                   [](LoginScreenTest& t) {
                                     t.server.store().registrationOpen = true;
                                     t.open();
                                     t.toAccountStep();
                                     t.click("switchModeButton");
                                     // The text passes the form's own checks, so it takes the
                                     // server's 409 to fail the request. The keyboard leaves the
                                     // repeat field, where Return was pressed, for the username
                                     // that has to change.
                                     t.server.script(
                                         "POST", QStringLiteral("/auth/register"),
                                         test::FakeAnswer::error(409, QStringLiteral("conflict"),
                                                                 QStringLiteral("Taken")));
                                     enter(t, "usernameField", QStringLiteral("alice"));
                                     enter(t, "passwordField", QStringLiteral("1234567890"));
                                     enter(t, "repeatField", QStringLiteral("1234567890"));
                                     pressReturn(t);
                                     ASSERT_TRUE(t.screen->isBusy());
                                   },
                                   "usernameField"},
                    CorrectionCase{"FailedFieldCheck",
                                   [](LoginScreenTest& t) {
                                     t.server.store().users = test::Json::array();
                                     t.open();
                                     t.toAccountStep();
                                     // "al" is too short, so the form stops before sending. That
                                     // is why this case makes no check for a busy screen; the
                                     // test's wait ends immediately.
                                     enter(t, "usernameField", QStringLiteral("al"));
                                     enter(t, "passwordField", QStringLiteral("1234567890"));
                                     enter(t, "repeatField", QStringLiteral("1234567890"));
                                     pressReturn(t);
                                   },
                                   "usernameField"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LoginScreenTest, AfterAWrongPasswordRetypingReplacesIt) {
  open();
  toAccountStep();
  type("usernameField", QStringLiteral("alice"));
  type("passwordField", QStringLiteral("battery staple"));
  QTest::keyClick(field("passwordField")->edit(), Qt::Key_Return);
  ASSERT_TRUE(test::spinUntil([&] { return !screen->isBusy(); }));
  // The refused sign-in is dropped from the list, so front() below is the second attempt.
  server.clearRequests();
  // Typed without clear() and without choosing a field. It works only if the focus is back in the
  // password field with the old text selected; otherwise the request would carry something like
  // "battery staplecorrect horse".
  QTest::keyClicks(screen->focusWidget(), QStringLiteral("correct horse"));
  QTest::keyClick(screen->focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(test::spinUntil([&] { return !server.requests().isEmpty(); }));
  EXPECT_EQ(server.requests().front().json()["password"], "correct horse");
}

TEST_F(LoginScreenTest, TabRunsThroughTheVisibleControlsOnly) {
  server.store().registrationOpen = true;
  open();
  toAccountStep();
  QWidget* start = field("usernameField")->edit();
  start->setFocus(Qt::MouseFocusReason);
  // The full round in tab order, ending where it began: six Tabs from the username lead back to
  // it. The repeat field and the controls of the server step are hidden in login mode and must not
  // turn up.
  const QList<QWidget*> expected{
      field("passwordField")->edit(),          find<QToolButton>("showPasswordButton"),
      find<QPushButton>("submitButton"),       find<QPushButton>("switchModeButton"),
      find<QPushButton>("changeServerButton"), start};
  QList<QWidget*> visited;
  for (int i = 0; i < expected.size(); ++i) {
    QTest::keyClick(screen->focusWidget(), Qt::Key_Tab);
    visited.push_back(screen->focusWidget());
  }
  EXPECT_EQ(visited, expected);
  for (QWidget* w : visited) EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
  // A click on the background leaves the focus where it is.
  for (auto* area : screen->findChildren<QAbstractScrollArea*>()) {
    if (!area->isVisible()) continue;
    // Close to the corner, so that the click meets the background and none of the controls. The
    // round ended on the username, which must keep the focus.
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(screen->focusWidget(), start);
  }
}

TEST_F(LoginScreenTest, EveryControlReachedByTabShowsTheThemesFocusRing) {
  // The application's look: its style sheet draws the fields' borders.
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // The style sheet belongs to the whole application and would change the look of later tests. The
  // guard also runs when an ASSERT leaves the test early.
  const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  server.store().registrationOpen = true;
  open();
  toAccountStep();
  screen->activateWindow();
  // QApplication::focusWidget(), used from here on, is null unless one of the application's
  // windows is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  field("usernameField")->edit()->setFocus(Qt::MouseFocusReason);
  const QColor secondary = ui::activeTheme().colors.secondary;
  for (const char* name :
       {"showPasswordButton", "submitButton", "switchModeButton", "changeServerButton"}) {
    SCOPED_TRACE(name);
    auto* control = find<QWidget>(name);
    // The search goes on from the control found before, so the names have to stand in tab order.
    // Getting back to the username means that a round was completed without meeting the control;
    // the assertion then ends what would be an endless loop.
    while (QApplication::focusWidget() != control) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_NE(QApplication::focusWidget(), field("usernameField")->edit()) << "never reached";
    }
    QApplication::processEvents();
    ASSERT_NE(ui::FocusRing::current(), nullptr);
    EXPECT_EQ(ui::FocusRing::current()->target(), control);
    // The ring runs just inside the control's left edge.
    const QImage shot = screen->grab().toImage();
    // The middle of the ring's stroke, halfway down the left edge. Widget coordinates are used as
    // image coordinates, which holds at a device pixel ratio of 1.
    const QPoint beside = control->mapTo(
        screen.get(),
        QPoint(ui::FocusRing::kInset + ui::FocusRing::kWidth / 2, control->height() / 2));
    const QColor seen = shot.pixel(beside);
    // The differences of the three channels are added up and must stay below 60, which leaves room
    // for smoothed edges: 19 off in each channel gives 57 and passes, 20 gives 60 and fails.
    EXPECT_LT(std::abs(seen.red() - secondary.red()) + std::abs(seen.green() - secondary.green()) +
                  std::abs(seen.blue() - secondary.blue()),
              60)
        << seen.name().toStdString();
  }
  // A field shows its focus as its own border: the primary colour, the error colour after a
  // failed check.
  for (const bool failed : {false, true}) {
    SCOPED_TRACE(failed);
    auto* password = field("passwordField");
    password->setError(failed ? std::optional(QStringLiteral("Enter a password")) : std::nullopt);
    // In the second round the edit already has the focus. Tab takes it away first, so that
    // setFocus() is a real change and the border is drawn for a newly focused field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    password->edit()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage shot = password->edit()->grab().toImage();
    // One pixel in from the left at half height lies on the border, away from rounded corners and
    // from the text.
    const QColor border = shot.pixel(1, password->edit()->height() / 2);
    const QColor want = failed ? ui::activeTheme().colors.error : ui::activeTheme().colors.primary;
    EXPECT_EQ(border.name(), want.name());
  }
}

// The bounding box of the pixels of `colour` in `area` of `image`.
QRect glyphBox(const QImage& image, const QRect& area, const QColor& colour) {
  // Starts as a null rectangle, which unites with the first hit to give just that hit; with no hit
  // it stays empty, and the caller can test for that. Hits at (3, 5) and (7, 9) give a box 5 wide
  // and 5 high.
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor px = image.pixel(x, y);
      // Glyph edges are blended with the background, so near matches count: 29 off in each channel
      // adds up to 87 and is taken, 30 gives 90 and is not.
      if (std::abs(px.red() - colour.red()) + std::abs(px.green() - colour.green()) +
              std::abs(px.blue() - colour.blue()) <
          90)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

TEST_F(LoginScreenTest, FieldIconsAndTypedTextTakeTheThemesSizes) {
  open();
  toAccountStep();
  const ui::Theme& theme = ui::activeTheme();
  auto* password = field("passwordField");
  // QFontInfo tells the size of the font really in use, where QFont would only repeat the size
  // asked for.
  EXPECT_EQ(QFontInfo(password->edit()->font()).pixelSize(), theme.text.bodyLarge.pixelSize());
  EXPECT_GT(password->edit()->font().pixelSize(), theme.text.labelLarge.pixelSize());
  QApplication::processEvents();
  const QImage shot = password->grab().toImage();
  const QRect edit = password->edit()->geometry();
  const QColor muted = theme.colors.onSurfaceVariant;
  // The strips searched start 2 pixels inside the edit, to keep its border out of the box. The
  // lock's is 40 wide from the left; the eye's runs from right - 44 to right - 3.
  const QRect lock =
      glyphBox(shot, QRect(edit.left() + 2, edit.top() + 2, 40, edit.height() - 4), muted);
  const QRect eye =
      glyphBox(shot, QRect(edit.right() - 44, edit.top() + 2, 42, edit.height() - 4), muted);
  ASSERT_FALSE(lock.isEmpty());
  ASSERT_FALSE(eye.isEmpty());
  // Both glyphs are drawn in the one icon size: the lock glyph is 21/24 of its box tall, the
  // eye 15/24 of its box.
  EXPECT_NEAR(lock.height() / 21.0, eye.height() / 15.0, 0.15);
  // Boxes are whole pixels, hence the tolerance above: a lock of 18 and an eye of 13 give 0.857
  // and 0.867. This line adds a lower limit, since two equally tiny icons would pass the
  // comparison.
  EXPECT_GE(lock.height(), 15) << lock.height() << " " << eye.height();
}

TEST_F(LoginScreenTest, TheFirstFrameOfAWideWindowAlreadyHasTheBrandPanel) {
  screen = std::make_unique<LoginScreen>(makeScope());
  screen->resize(1280, 820);
  screen->show();
  // No turn of the event loop: this is what the first frame shows.
  const QImage first = screen->grab().toImage();
  auto* brand = screen->findChild<auth::BrandPanel*>();
  ASSERT_NE(brand, nullptr);
  EXPECT_TRUE(brand->isVisible());
  EXPECT_GT(brand->width(), 400);
  // A point 60 pixels into the panel at half its height. A colour other than the plain surface
  // shows that the panel has been painted, not just made visible.
  const QPoint inCard = brand->mapTo(screen.get(), QPoint(60, brand->height() / 2));
  EXPECT_NE(QColor(first.pixel(inCard)).name(), ui::activeTheme().colors.surface.name());
  EXPECT_FALSE(screen->findChild<auth::Welcome*>()->isVisible());
  for (auto* area : screen->findChildren<QScrollArea*>())
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
}

TEST_F(LoginScreenTest, TheBrandPanelShowsThreeTintedSampleMessages) {
  open(std::nullopt, {1280, 820});
  auto* inbox = screen->findChild<auth::SampleInbox*>();
  ASSERT_NE(inbox, nullptr);
  EXPECT_LE(inbox->width(), 400);
  const auto rows = inbox->findChildren<SampleMailRow*>();
  ASSERT_EQ(rows.size(), 3);
  // Palette entry and unread flag for each row from top to bottom; the colours are taken in the
  // order 0, 2, 1, and only the last message is read.
  const QList<std::pair<QRgb, bool>> expected = {
      {palette()[0].color.rgba(), true}, {palette()[2].color.rgba(), true},
      {palette()[1].color.rgba(), false}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i]->color().rgba(), expected[i].first) << i;
    EXPECT_EQ(rows[i]->isUnread(), expected[i].second) << i;
  }
  // Only a picture: screen readers pass over its texts.
  EXPECT_EQ(inbox->accessibleName(), QString());
}

TEST_F(LoginScreenTest, TheBrandPanelNeedsAWideWindow) {
  // The two sides of the limit: 879 is too narrow and 880 is enough. The window is already shown,
  // so resize() takes effect without a wait, and the second check also covers a panel that appears
  // later.
  open(std::nullopt, {879, 700});
  EXPECT_FALSE(screen->showsBrandPanel());
  screen->resize(880, 700);
  EXPECT_TRUE(screen->showsBrandPanel());
}

}  // namespace
}  // namespace qp
