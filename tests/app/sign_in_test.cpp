// The client as a user meets it: the real window, driven with keys and clicks.
#include "app_fixture.h"
#include "core/api/api_exception.h"
#include "core/providers/local_state.h"
#include "core/theme/quillpost_theme.h"
#include "core/widgets/settings_blocks.h"
#include "features/auth/login_parts.h"
#include "features/auth/login_screen.h"
#include "helpers/screenshot.h"
#include "platform/ui/focus_ring.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTcpServer>
#include <QTest>

namespace qp {
namespace {

// The helpers find widgets by object name on each call and keep no pointers. The page is deleted
// after a successful sign-in, and some tests build the whole window twice, so a kept pointer would
// dangle.
class SignInTest : public test::AppFixture {
 protected:
  // Null once the page is gone, which lets a test wait for the sign-in page to leave.
  LoginScreen* login() { return app->findChild<LoginScreen*>(); }
  // Searches inside the sign-in page, so the page must exist. A name that matches nothing is
  // reported together with the name.
  auth::LoginField* field(const char* name) {
    auto* w = login()->findChild<auth::LoginField*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Replaces what the field holds: the old text is selected and deleted before the new keys go in,
  // so a field with "abc" that is given "x" ends as "x" and not "abcx". Key events take the same
  // path as a user's typing.
  void type(const char* name, const QString& text) {
    auto* edit = field(name)->edit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  // An ASSERT leaves this helper and not the test that called it, so after a missing button the
  // test goes on to its next line.
  void press(const char* name) {
    auto* button = login()->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Waits for a page that exists and has no check or sign-in running. An idle page passes at once,
  // so call this after the action that starts the work.
  void settle() {
    ASSERT_TRUE(test::spinUntil([&] { return login() && !login()->isBusy(); }));
  }
  // Changes the theme through the preferences, as a setting would, and works on a copy so that the
  // other preferences keep their values.
  void setTheme(ThemeMode mode) {
    scope().notifier(prefsProvider)->update([mode](const AppPrefs& prefs) {
      AppPrefs next = prefs;
      next.themeMode = mode;
      return next;
    });
    // Lets the window handle the events the change has queued before a test looks at its pixels.
    QCoreApplication::processEvents();
  }
  void shoot(const QString& name) {
    // A change of step fades a snapshot of the step before over the new one: let it end.
    EXPECT_TRUE(test::spinUntil([&] {
      const auto labels = app->findChildren<QLabel*>();
      return std::none_of(labels.begin(), labels.end(),
                          [](QLabel* l) { return l->graphicsEffect() != nullptr; });
    }));
    // Handles what the end of the fade has queued, so the picture shows the settled page.
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::writeScreenshot(app.get(), name).isEmpty()) << name.toStdString();
  }
};

TEST_F(SignInTest, ANewcomerSignsInAndLandsInTheInbox) {
  start();
  EXPECT_EQ(app->windowTitle(), u"Quillpost");
  EXPECT_EQ(location(), u"/login");
  ASSERT_NE(login(), nullptr);

  type("serverField", server.serverUrl().toString());
  // Return in the address field submits it, the same step that other tests take with
  // continueButton.
  QTest::keyClick(field("serverField")->edit(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(login()->showsAccountStep());
  // The spaces around the name are deliberate: the request must carry "alice" without them, while
  // the space inside the password has to stay.
  type("usernameField", QStringLiteral("  alice "));
  type("passwordField", QStringLiteral("correct horse"));
  press("submitButton");
  ASSERT_TRUE(test::spinUntil([&] { return location() == u"/view/inbox"; }));

  const auto requests = server.requestsTo("POST", QStringLiteral("/auth/login"));
  // Exactly one request: a click that submitted twice would fail here.
  ASSERT_EQ(requests.size(), 1);
  const auto body = requests[0].json();
  QSet<QString> keys;
  for (const auto& [key, value] : body.items()) keys.insert(QString::fromStdString(key));
  // Compared as sets, so a key too many fails as well as a missing one, and the order in the body
  // does not matter.
  EXPECT_EQ(keys, (QSet<QString>{QStringLiteral("username"), QStringLiteral("password"),
                                 QStringLiteral("deviceName"), QStringLiteral("platform")}));
  EXPECT_EQ(body["username"], "alice");
  EXPECT_EQ(body["password"], "correct horse");
  // The name is built from the machine the test runs on: a host called "desk" gives "desk
  // (windows)".
  EXPECT_EQ(QString::fromStdString(body["deviceName"]), QHostInfo::localHostName() + u" (windows)");
  EXPECT_EQ(body["platform"], "windows");

  const QString stored = secure->entries().value(QStringLiteral("quillpost.session"));
  // The stored text is read back with the type that the program itself uses. The token is made by
  // the server, so the test looks it up in the server's own table instead of expecting a fixed
  // value.
  const auto session = StoredSession::fromJson(test::Json::parse(stored.toStdString()));
  EXPECT_EQ(session.serverUrl, server.serverUrl());
  EXPECT_TRUE(server.store().tokens.contains(session.token));
  EXPECT_EQ(session.user.username, u"alice");
  EXPECT_TRUE(scope().read(sessionProvider).isLoggedIn());
  // The page leaves with a deferred delete once the route has changed.
  EXPECT_TRUE(test::spinUntil([&] { return app->findChild<LoginScreen*>() == nullptr; }));
}

// Typing starts at once: a newcomer in the address, a returning user in the username.
TEST_F(SignInTest, TheKeyboardStartsInTheFieldToFillIn) {
  start();
  // Qt reports a focus widget for the active window alone. Without this the wait below could end
  // with no widget at all.
  QApplication::setActiveWindow(app.get());
  ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() != nullptr; }));
  EXPECT_EQ(QApplication::focusWidget(), field("serverField")->edit());
}

TEST_F(SignInTest, ARememberedServerStartsOnTheUsernameField) {
  // Has to come before the start, because the page looks for a remembered address when it opens.
  // It then goes on to the account step without a key pressed.
  rememberServer();  // nobody is signed in
  start();
  QApplication::setActiveWindow(app.get());
  ASSERT_TRUE(test::spinUntil([&] { return login() && login()->showsAccountStep(); }));
  settle();
  ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() != nullptr; }));
  // The keys go to whatever holds the focus and not to a named field, so the text reaches
  // usernameField only if the focus is really there.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alice"));
  EXPECT_EQ(field("usernameField")->edit()->text(), u"alice");
}

TEST_F(SignInTest, AWrongPasswordShowsTheServersAnswer) {
  start();
  type("serverField", server.serverUrl().toString());
  press("continueButton");
  settle();
  type("usernameField", QStringLiteral("alice"));
  type("passwordField", QStringLiteral("battery staple"));
  // Return in the password field submits the form, so this test covers the keyboard's way and the
  // first one covers the button.
  QTest::keyClick(field("passwordField")->edit(), Qt::Key_Return);
  settle();
  EXPECT_EQ(login()->error(),
            QStringLiteral("Wrong username or password. Use your Quillpost user, not an e-mail "
                           "password."));
  EXPECT_EQ(location(), u"/login");
  // A refused sign-in must leave nothing behind that the next start could take for a session.
  EXPECT_FALSE(secure->entries().contains(QStringLiteral("quillpost.session")));
  shoot(QStringLiteral("sign-in-wrong-password"));
}

TEST_F(SignInTest, AnUnreachableAddressShowsTheCheckProblem) {
  // Listening lets the system pick a free port, and closing leaves nobody on it. The connection is
  // then refused quickly, with no wait for a timeout and no outside network.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString address = u"http://127.0.0.1:" + QString::number(closed.serverPort());
  closed.close();
  start();
  type("serverField", address);
  press("continueButton");
  settle();
  EXPECT_FALSE(login()->showsAccountStep());
  EXPECT_EQ(login()->error(),
            u"Can't reach " + address + u". Check the address and your internet connection.");
  shoot(QStringLiteral("sign-in-unreachable"));
}

TEST_F(SignInTest, AnExpiredSessionReturnsToSignInWithItsNotice) {
  // Stored before the start, so the program opens in the inbox and does not show the sign-in page
  // first.
  storeSession(QStringLiteral("tok-old"));
  start();
  EXPECT_EQ(location(), u"/view/inbox");
  // The server has ended the session: the next answer is "unauthorized".
  server.store().tokens.clear();
  auto api = scope().read(apiProvider);
  // The client learns of the ended session from the answer to a call. The caller still gets its
  // exception, and the return to sign-in happens beside it.
  auto call = api->listTags();
  EXPECT_THROW(test::await(call), ApiException);
  ASSERT_TRUE(test::spinUntil([&] { return location() == u"/login"; }));
  ASSERT_NE(login(), nullptr);
  // The remembered server is checked at once, so the user lands on the sign-in form.
  settle();
  ASSERT_TRUE(test::spinUntil([&] { return login()->showsAccountStep(); }));
  auto* notice = login()->findChild<QWidget*>(QStringLiteral("expiredNotice"));
  ASSERT_NE(notice, nullptr);
  // Visible and not just present: a hidden notice would still be found by its name.
  EXPECT_TRUE(notice->isVisible());
  EXPECT_FALSE(secure->entries().contains(QStringLiteral("quillpost.session")));
  shoot(QStringLiteral("sign-in-expired"));
  // Registration hides the notice, and signing in shows it again.
  server.store().registrationOpen = true;
}

// Counts the pixels whose red, green and blue differences from c add up to 9 or less, which leaves
// room for rounding in blended colours. For c = (100, 100, 100), the pixel (103, 103, 103) has a
// sum of 9 and counts, while (104, 103, 103) has 10 and does not. An empty image gives 0.
int pixelsNear(const QImage& image, const QColor& c) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor px = image.pixel(x, y);
      if (std::abs(px.red() - c.red()) + std::abs(px.green() - c.green()) +
              std::abs(px.blue() - c.blue()) <=
          9)
        ++n;
    }
  return n;
}

TEST_F(SignInTest, TheFirstFrameOfAWideWindowAlreadyShowsTheBrandPanel) {
  start({1280, 820});
  // No turn of the event loop after showing: what the first frame shows.
  const QImage first = app->grab().toImage();
  auto* brand = login()->findChild<auth::BrandPanel*>();
  ASSERT_NE(brand, nullptr);
  EXPECT_TRUE(brand->isVisible());
  // A point 60 px in from the panel's left edge at half its height, turned into window coordinates
  // because the picture is of the whole window.
  const QPoint inCard = brand->mapTo(app.get(), QPoint(60, brand->height() / 2));
  // Where the panel had not been painted yet, the plain surface colour would show at this point.
  EXPECT_NE(QColor(first.pixel(inCard)).name(), ui::activeTheme().colors.surface.name());
  auto* continueButton = login()->findChild<QPushButton*>(QStringLiteral("continueButton"));
  // The form sits in the right-hand pane.
  EXPECT_GT(continueButton->mapTo(app.get(), QPoint(0, 0)).x(), 1280 * 5 / 11);
}

TEST_F(SignInTest, AChangeOfThemeRepaintsTheScreenInTheNewColoursAtOnce) {
  start();
  // An address that is refused puts an error notice on the page, so there is a notice to repaint
  // when the theme changes.
  type("serverField", QStringLiteral("ftp://nowhere"));
  press("continueButton");
  settle();
  ASSERT_TRUE(login()->error().has_value());
  setTheme(ThemeMode::dark);
  const ui::Theme& dark = QuillpostTheme::dark();
  auto* hint = login()->findChild<ui::TextLabel*>(QStringLiteral("mutedText"));
  ASSERT_NE(hint, nullptr);
  // Text has few pixels in its full colour, since the edges of the letters are smoothed. That is
  // why 10 are enough here, while the notice's background must show more than 100.
  EXPECT_GT(pixelsNear(hint->grab().toImage(), dark.colors.onSurfaceVariant), 10);
  auto* notice = login()->findChild<Notice*>();
  ASSERT_NE(notice, nullptr);
  const QImage shot = notice->grab().toImage();
  // The expected colour is the notice's background blended over the surface, because that mix is
  // what reaches the screen.
  EXPECT_GT(pixelsNear(shot, ui::blend(Notice::colorsFor(NoticeTone::error, dark).background,
                                       dark.colors.surface)),
            100);
  EXPECT_GT(pixelsNear(shot, dark.colors.onErrorContainer), 10);
}

TEST_F(SignInTest, TheKeyboardUserSeesWhereTheFocusIs) {
  start();
  // The focus ring is checked in a window that is really active, so the test asks for activation
  // and waits until it has happened.
  app->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  type("serverField", server.serverUrl().toString());
  QTest::keyClick(field("serverField")->edit(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(login()->showsAccountStep());
  auto* submit = login()->findChild<QPushButton*>(QStringLiteral("submitButton"));
  // Tab is pressed at most 8 times and stops early on the button, so the test does not depend on
  // how many stops lie between. If the button is not reached, the assertion after the loop fails.
  for (int i = 0; i < 8 && QApplication::focusWidget() != submit; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), submit);
  ASSERT_NE(ui::FocusRing::current(), nullptr);
  EXPECT_EQ(ui::FocusRing::current()->target(), submit);
  shoot(QStringLiteral("sign-in-focus-ring"));
}

// A wide window of 720 px keeps the brand panel whole: the sample inbox gives way first, and
// no scroll bar stands between the panes. A taller window shows the sample inbox too.
TEST_F(SignInTest, TheBrandPanelFitsAShortWindowWithoutAScrollBar) {
  for (const auto& [height, inbox] : {std::pair(720, false), std::pair(1000, true)}) {
    SCOPED_TRACE(height);
    // The old window goes before the next one is built, so the second height starts from a fresh
    // page.
    app.reset();
    start({1280, height});
    auto* brand = login()->findChild<auth::BrandPanel*>();
    ASSERT_NE(brand, nullptr);
    // A scroll area puts its content inside a viewport widget, so the panel's parent is the
    // viewport and the parent of that is the scroll area. Another widget in between makes the cast
    // null and fails the test.
    auto* scroll = qobject_cast<QScrollArea*>(brand->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    // The panel settles on its content after the layout has given it a height, so the test waits
    // for the expected state before it measures.
    ASSERT_TRUE(test::spinUntil([&] { return brand->showsSampleInbox() == inbox; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    // The hidden bar alone would not show that the panel fits: a bar can be switched off while
    // content is cut. The height is compared as well.
    EXPECT_LE(brand->height(), scroll->viewport()->height());
    if (!inbox) shoot(QStringLiteral("sign-in-1280x720"));
  }
}

TEST_F(SignInTest, ScreensInBothThemesAndWidths) {
  // Set before the first start, so the pages of both widths meet the same server.
  server.store().registrationOpen = true;
  // Two widths, two steps and two themes give eight pictures, with names such as
  // sign-in-server-narrow-light and sign-in-account-wide-dark.
  for (const auto& [width, name] :
       {std::pair(480, QStringLiteral("narrow")), std::pair(1280, QStringLiteral("wide"))}) {
    app.reset();
    start({width, 820});
    // The limit is taken from the page itself, so this check follows when the limit is moved.
    EXPECT_EQ(login()->showsBrandPanel(), width >= LoginScreen::kBrandPanelWidth);
    for (const auto& [mode, tone] : {std::pair(ThemeMode::light, QStringLiteral("light")),
                                     std::pair(ThemeMode::dark, QStringLiteral("dark"))}) {
      setTheme(mode);
      shoot(u"sign-in-server-" + name + u'-' + tone);
    }
    // The loop above ends in dark. Going back to light gives the next step the same starting point
    // in each round.
    setTheme(ThemeMode::light);
    type("serverField", server.serverUrl().toString());
    press("continueButton");
    settle();
    for (const auto& [mode, tone] : {std::pair(ThemeMode::light, QStringLiteral("light")),
                                     std::pair(ThemeMode::dark, QStringLiteral("dark"))}) {
      setTheme(mode);
      shoot(u"sign-in-account-" + name + u'-' + tone);
    }
    setTheme(ThemeMode::light);
  }
}

}  // namespace
}  // namespace qp
