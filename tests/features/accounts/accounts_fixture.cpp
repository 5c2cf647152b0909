/*
 * Runs the real account screens in a window of their own, with blank widgets standing in for the
 * list and login pages. SetUp() builds the window and collects the provider overrides, which have
 * to be in place before start() makes the scope. After start() a test drives the pages through
 * click(), type() and answerDialog() and reads them back through textsOf() and dialogText(). The
 * theme is set on the whole application, so SetUp() and shootBoth() put it back to light.
 */
#include "accounts_fixture.h"

#include "core/providers/accounts_controller.h"
#include "core/router/route_table.h"
#include "core/theme/quillpost_theme.h"
#include "core/widgets/feedback.h"
#include "features/accounts/account_edit_screen.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/accounts_screen.h"
#include "features/accounts/add_account_screen.h"
#include "helpers/screenshot.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace qp::test {

void AccountsFixture::SetUp() {
  ProvidersFixture::SetUp();
  setDark(false);
  window = std::make_unique<QWidget>();
  window->resize(720, 900);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  pages = new QStackedWidget(window.get());
  layout->addWidget(pages);
  // Held by a raw pointer and deleted by hand in TearDown().
  messenger = new ui::Messenger(window.get(), timers);
  RoutePages routes;
  routes.accounts = [](state::Scope& s, const nav::RouteState&) { return new AccountsScreen(s); };
  routes.addAccount = [](state::Scope& s, const nav::RouteState&) {
    return new AddAccountScreen(s);
  };
  routes.editAccount = [](state::Scope& s, const nav::RouteState& r) {
    return new AccountEditScreen(s, r.params.value(QStringLiteral("id")));
  };
  routes.list = [](state::Scope&, const nav::RouteState&, const MessageQuery&) {
    auto* w = new QWidget;
    // The name lets a test recognise that navigation ended on the list page.
    w->setObjectName(QStringLiteral("listPage"));
    return w;
  };
  routes.login = [](state::Scope&, const nav::RouteState&) { return new QWidget; };
  // Nothing reaches a real browser.
  extraOverrides.push_back(openExternalLinkProvider.overrideWithValue(
      OpenExternalLink([this](const QUrl& url) {
        // Keeps the address for the test to inspect. browserOpens is read at the time of the call,
        // so a test can still change the answer after SetUp().
        opened.append(url);
        return ready(browserOpens);
      })));
  extraOverrides.push_back(
      routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(routes)));
}

void AccountsFixture::TearDown() {
  // Goes before the window it was built on, while that window still exists.
  delete messenger;
  messenger = nullptr;
  window.reset();
  // Pages and overlays the test closed go now, before the next test restyles the application.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ProvidersFixture::TearDown();
}

void AccountsFixture::start(const QString& location) {
  makeScope();
  signIn();
  keep(accountsProvider);
  // Waits for the account list before the router gets its page stack, so the first screen opens on
  // loaded data.
  EXPECT_TRUE(spinUntil([&] { return scope().read(accountsProvider).hasValue(); }));
  router().attach(pages);
  window->show();
  // An empty location leaves the router wherever signing in has put it.
  if (!location.isEmpty()) router().go(location);
  QCoreApplication::processEvents();
}

nav::Router& AccountsFixture::router() {
  return *scope().read(routerProvider);
}

QWidget* AccountsFixture::page() {
  return router().topPage();
}

QList<Account> AccountsFixture::accounts() {
  const auto value = scope().read(accountsProvider);
  // An empty list can mean no accounts or no value yet; start() has already waited for a value.
  return value.current() ? *value.current() : QList<Account>{};
}

void AccountsFixture::click(const QString& name) {
  // The ASSERT checks leave only this function on failure, so the calling test carries on.
  auto* button = child<QWidget>(name);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible()) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void AccountsFixture::type(const QString& fieldName, const QString& text) {
  auto* field = child<FormField>(fieldName);
  ASSERT_NE(field, nullptr);
  // Clears the old text first: typing 465 into a field holding 993 leaves 465. Real key events are
  // used because setText() would not emit textEdited.
  field->edit()->selectAll();
  QTest::keyClick(field->edit(), Qt::Key_Delete);
  QTest::keyClicks(field->edit(), text);
}

QString AccountsFixture::textsOf(const QWidget* root) {
  QStringList texts;
  for (const auto* label : root->findChildren<ui::TextLabel*>())
    if (label->isVisibleTo(root)) texts << label->text();
  return texts.join(u'\n');
}

QString AccountsFixture::dialogText() {
  const auto dialogs = ui::openOverlays(window.get());
  if (dialogs.size() != 1) {
    // ASSERT macros need a void function, so the failure is recorded and an empty text returned.
    ADD_FAILURE() << "expected one dialog, found " << dialogs.size();
    return {};
  }
  QStringList texts;
  for (const auto* label : dialogs[0].panel()->findChildren<ui::TextLabel*>()) texts << label->text();
  return texts.join(u'\n');
}

void AccountsFixture::answerDialog(int result) {
  const auto dialogs = ui::openOverlays(window.get());
  ASSERT_EQ(dialogs.size(), 1u);
  dialogs[0].close(result);
  // Lets whatever was queued by closing the dialog run before the test looks at the result.
  QCoreApplication::processEvents();
}

void AccountsFixture::setDark(bool dark) {
  const ui::Theme& theme = dark ? QuillpostTheme::dark() : QuillpostTheme::light();
  ui::setActiveTheme(theme);
  qApp->setPalette(theme.palette());
  const QString sheet = theme.styleSheet();
  // Setting a style sheet restyles every widget, so an unchanged one is not applied again.
  if (qApp->styleSheet() != sheet) qApp->setStyleSheet(sheet);
  // The first call from SetUp() comes before the window exists.
  if (window) window->update();
  QCoreApplication::processEvents();
}

void AccountsFixture::shoot(const QString& name) {
  // Pending layout and paint events are handled first, so the picture shows the settled state.
  QCoreApplication::processEvents();
  EXPECT_FALSE(writeScreenshot(window.get(), name).isEmpty()) << name.toStdString();
}

// Produces two pictures, such as "form-light" and "form-dark" for "form".
void AccountsFixture::shootBoth(const QString& name) {
  setDark(false);
  shoot(name + u"-light");
  setDark(true);
  shoot(name + u"-dark");
  setDark(false);
}

}  // namespace qp::test
