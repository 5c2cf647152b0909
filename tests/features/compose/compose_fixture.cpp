/*
 * Builds the surroundings a compose test runs in and the gestures it uses. SetUp() makes the
 * window, the page stack and the snack-bar host, start() fills the fake server, signs in and
 * connects the router to the stack, and open() pushes the compose route and waits for its screen.
 * Extra provider overrides and server data belong between SetUp() and start(). The helpers then
 * type, click, press overlay buttons and take pictures in that one window.
 */
#include "compose_fixture.h"

#include "core/format/time_texts.h"
#include "core/router/route_table.h"
#include "core/theme/quillpost_theme.h"
#include "helpers/screenshot.h"
#include "platform/ui/overlays.h"
#include "platform/ui/quillpost_style.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp::test {

void ComposeFixture::SetUp() {
  MessageListFixture::SetUp();
  setClockSettings(&clock);
  RoutePages routes;
  // The list page is an empty widget: the router needs something to show below the compose screen,
  // and its content plays no part here.
  routes.list = [](state::Scope&, const nav::RouteState&, const MessageQuery&) {
    return new QWidget;
  };
  routes.compose = [](state::Scope& scope, const ComposeArgs& args) {
    return new ComposeScreen(scope, args);
  };
  extraOverrides.push_back(
      routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(routes)));
  window = std::make_unique<QWidget>();
  window->resize(1280, 800);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  pages = new QStackedWidget(window.get());
  layout->addWidget(pages);
  messenger = new ui::Messenger(window.get(), timers);
  window->show();
}

// The order matters: overlays and the messenger were built on the window and go while it still
// exists. The clock settings are cleared before the fixture's `clock` member is destroyed, since
// they point at it.
void ComposeFixture::TearDown() {
  for (const ui::OverlayHandle& o : ui::openOverlays(window.get())) o.close();
  delete messenger;
  window.reset();
  setClockSettings(nullptr);
  MessageListFixture::TearDown();
}

void ComposeFixture::start(int messages) {
  Json work = accountJson(u"acc_a"_s, 0, u"Work"_s);
  work["signature"] = "Ada\r\nQuillpost";
  server.store().accounts.push_back(work);
  server.store().accounts.push_back(accountJson(u"acc_b"_s, 1, u"Home"_s));
  server.store().contacts.push_back({{"name", "Grace Hopper"}, {"email", "grace@navy.mil"},
                                     {"timesContacted", 3}});
  server.store().contacts.push_back({{"name", nullptr}, {"email", "gregor@x.org"},
                                     {"timesContacted", 1}});
  seedMessages(messages);
  startSignedIn();
  scope().read(routerProvider)->attach(pages);
}

ComposeScreen* ComposeFixture::shownScreen() const {
  // Null when the current page is not a compose screen or the stack is empty.
  return qobject_cast<ComposeScreen*>(pages->currentWidget());
}

// Passing the screen shown before as `other` makes the wait skip it, for a test that expects a new
// one. The result is null when no other loaded screen turned up in time, so callers can assert on
// it.
ComposeScreen* ComposeFixture::waitForScreen(ComposeScreen* other) {
  ComposeScreen* screen = nullptr;
  spinUntil([&] {
    screen = shownScreen();
    return screen && screen != other && screen->isLoaded() && screen->isVisible();
  });
  return screen && screen != other && screen->isLoaded() ? screen : nullptr;
}

ComposeScreen* ComposeFixture::open(ComposeArgs args) {
  scope().read(routerProvider)->push(Routes::compose, std::move(args)).detach();
  return waitForScreen();
}

void ComposeFixture::type(QWidget* widget, const QString& text) {
  widget->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(widget, text);
}

void ComposeFixture::click(QAbstractButton* button) {
  // A failed ASSERT returns from this helper alone; the calling test goes on with the failure
  // recorded.
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

QWidget* ComposeFixture::topOverlay() const {
  auto open = ui::openOverlays(window.get());
  // The last overlay in the list is taken as the topmost one.
  return open.empty() ? nullptr : open.back().panel();
}

void ComposeFixture::pressInOverlay(const QString& text) {
  QAbstractButton* found = nullptr;
  // The overlay is looked up anew on every turn, because it may open, or be replaced, while the
  // test waits. Hidden buttons with the same text are passed over.
  spinUntil([&] {
    if (QWidget* top = topOverlay())
      for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisible()) found = b;
    return found != nullptr;
  });
  ASSERT_NE(found, nullptr) << "no button " << text.toStdString();
  QTest::mouseClick(found, Qt::LeftButton);
}

void ComposeFixture::pressSnackAction() {
  QWidget* snack = messenger->currentSnackWidget();
  ASSERT_NE(snack, nullptr) << "no snack bar on screen";
  const auto buttons = snack->findChildren<QAbstractButton*>();
  ASSERT_FALSE(buttons.isEmpty()) << "the snack bar has no action";
  QTest::mouseClick(buttons.first(), Qt::LeftButton);
}

QString ComposeFixture::location() const {
  // scope() is not const, hence the cast; reading the location changes nothing in the test's
  // state.
  return const_cast<ComposeFixture*>(this)->scope().read(routerProvider)->location().toString();
}

void ComposeFixture::setDark(bool dark) {
  ui::QuillpostStyle::install();  // as the application's theme controller does
  const ui::Theme& theme = dark ? QuillpostTheme::dark() : QuillpostTheme::light();
  ui::setActiveTheme(theme);
  qApp->setPalette(theme.palette());
  const QString sheet = theme.styleSheet();
  // Setting a style sheet restyles every widget of the application, so it is skipped when the text
  // has not changed.
  if (qApp->styleSheet() != sheet) qApp->setStyleSheet(sheet);
  window->update();
  QCoreApplication::processEvents();
}

bool ComposeFixture::waitForFade() {
  const bool ended = spinUntil([&] {
    // The fade's effect may sit on the screen or on any widget around it, so the whole chain of
    // parents is checked. With no compose screen shown, the cross-fade widget alone decides.
    for (QWidget* w = shownScreen(); w; w = w->parentWidget())
      if (w->graphicsEffect()) return false;
    return window->findChild<QWidget*>(u"qpCrossFade"_s) == nullptr;
  });
  QCoreApplication::processEvents();
  return ended;
}

void ComposeFixture::shoot(const QString& name) {
  // The page fades in when it opens; the picture shows it once the fade has ended.
  waitForFade();
  EXPECT_FALSE(writeScreenshot(window.get(), name).isEmpty()) << name.toStdString();
}

}  // namespace qp::test
