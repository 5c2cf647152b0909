/*
 * Builds a window with a page stack and a snack-bar host, then finds, clicks and reads the widgets
 * in it for the settings tests. SetUp creates the window and prepares provider overrides; start()
 * builds the scope, signs in, attaches the router to the stack and navigates, so a test adds its
 * seeds and further overrides between the two. Button lookup by text and the dialog helpers look
 * at the topmost open overlay. settle() lets network work and queued events finish before a test
 * asserts.
 */
#include "settings_fixture.h"

#include "core/router/route_table.h"
#include "core/theme/quillpost_theme.h"
#include "core/widgets/feedback.h"
#include "features/settings/devices_screen.h"
#include "features/settings/rule_editor.h"
#include "features/settings/rules_screen.h"
#include "features/settings/settings_screen.h"
#include "features/settings/tag_manager.h"
#include "helpers/screenshot.h"
#include "platform/ui/overlays.h"
#include "platform/ui/quillpost_style.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace qp::test {

namespace {

// The page is blank and has no parent, so whoever gets it from the route builder has to own it;
// tests tell it by its object name.
QWidget* stubPage(const QString& name) {
  auto* w = new QWidget;
  w->setObjectName(name);
  return w;
}

}  // namespace

void SettingsFixture::SetUp() {
  ProvidersFixture::SetUp();
  // Runs before the window exists, which setDark() allows for. Palette and style sheet belong to
  // the application, so this also replaces a theme that an earlier test left behind.
  setDark(false);
  window = std::make_unique<QWidget>();
  window->resize(720, 1400);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  pages = new QStackedWidget(window.get());
  layout->addWidget(pages);
  messenger = new ui::Messenger(window.get(), timers);
  RoutePages routes;
  routes.settings = [](state::Scope& s, const nav::RouteState&) { return new SettingsScreen(s); };
  routes.devices = [](state::Scope& s, const nav::RouteState&) { return new DevicesScreen(s); };
  routes.rules = [](state::Scope& s, const nav::RouteState&) { return new RulesScreen(s); };
  routes.ruleEditor = [](state::Scope& s, const nav::RouteState& state) {
    // The pointer form of any_cast gives null instead of throwing when the route carries no Rule;
    // the editor then gets nullopt.
    const Rule* rule = std::any_cast<Rule>(&state.extra);
    return new RuleEditorScreen(s, rule ? std::optional<Rule>(*rule) : std::nullopt);
  };
  routes.tagManager = [](state::Scope& s, const nav::RouteState&) {
    return new TagManagerScreen(s);
  };
  routes.accounts = [](state::Scope&, const nav::RouteState&) { return stubPage(u"accountsPage"_qs); };
  routes.outbox = [](state::Scope&, const nav::RouteState&) { return stubPage(u"outboxPage"_qs); };
  routes.list = [](state::Scope&, const nav::RouteState&, const MessageQuery&) {
    return stubPage(u"listPage"_qs);
  };
  routes.login = [](state::Scope&, const nav::RouteState&) { return stubPage(u"loginPage"_qs); };
  // Records the link and reports success at once. A test that needs a failing opener pushes
  // another override of this provider, and the later one counts.
  extraOverrides.push_back(openExternalLinkProvider.overrideWithValue(
      OpenExternalLink([this](const QUrl& url) {
        opened.append(url);
        return ready(true);
      })));
  extraOverrides.push_back(
      routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(routes)));
}

void SettingsFixture::TearDown() {
  // The messenger was given the window and the timers, so it goes while both still exist. The page
  // stack is the window's child and goes with it.
  delete messenger;
  messenger = nullptr;
  window.reset();
  // Widgets dropped with deleteLater() wait for this event; it is sent here so that their
  // destructors run before the base fixture is torn down.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ProvidersFixture::TearDown();
}

void SettingsFixture::start(const QString& location) {
  makeScope();
  signIn();
  router().attach(pages);
  window->show();
  if (!location.isEmpty()) router().go(location);
  settle();
}

nav::Router& SettingsFixture::router() {
  return *scope().read(routerProvider);
}

QWidget* SettingsFixture::page() {
  return router().topPage();
}

// A missing button records a failure and gives null, without ending the test.
QAbstractButton* SettingsFixture::button(const QString& text) {
  const auto dialogs = ui::openOverlays(window.get());
  const QWidget* root = dialogs.empty() ? window.get() : dialogs.back().panel();
  for (auto* b : root->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible()) return b;
  ADD_FAILURE() << "no shown button " << text.toStdString();
  return nullptr;
}

void SettingsFixture::click(QWidget* widget) {
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  QCoreApplication::processEvents();
}

QString SettingsFixture::textsOf(const QWidget* root) {
  QStringList texts;
  // Visibility is judged relative to `root`, so labels count even while `root` itself is hidden.
  for (const auto* label : root->findChildren<ui::TextLabel*>())
    if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
  return texts.join(u'\n');
}

int SettingsFixture::dialogCount() const {
  return int(ui::openOverlays(window.get()).size());
}

QWidget* SettingsFixture::dialogPanel() {
  const auto dialogs = ui::openOverlays(window.get());
  if (dialogs.empty()) {
    ADD_FAILURE() << "no dialog open";
    return nullptr;
  }
  return dialogs.back().panel();
}

QString SettingsFixture::dialogText() {
  QWidget* panel = dialogPanel();
  if (!panel) return {};
  QStringList texts;
  for (const auto* label : panel->findChildren<ui::TextLabel*>())
    if (!label->text().isEmpty() && label->isVisibleTo(panel)) texts << label->text();
  // Buttons follow the labels in brackets, as "[Cancel]", so a test can tell a button from the
  // same words in a title.
  for (const auto* b : panel->findChildren<QAbstractButton*>())
    if (!b->text().isEmpty() && b->isVisibleTo(panel)) texts << u"[" + b->text() + u"]";
  return texts.join(u'\n');
}

void SettingsFixture::answerDialog(int result) {
  const auto dialogs = ui::openOverlays(window.get());
  ASSERT_FALSE(dialogs.empty());
  dialogs.back().close(result);
  QCoreApplication::processEvents();
}

void SettingsFixture::settle() {
  EXPECT_TRUE(network->settle());
  QCoreApplication::processEvents();
}

void SettingsFixture::setDark(bool dark) {
  ui::QuillpostStyle::install();  // as the application's theme controller does
  const ui::Theme& theme = dark ? QuillpostTheme::dark() : QuillpostTheme::light();
  ui::setActiveTheme(theme);
  qApp->setPalette(theme.palette());
  const QString sheet = theme.styleSheet();
  // Setting an application style sheet restyles every widget, so an unchanged one is skipped.
  if (qApp->styleSheet() != sheet) qApp->setStyleSheet(sheet);
  if (window) window->update();
  QCoreApplication::processEvents();
}

void SettingsFixture::shootBoth(const QString& name) {
  for (const bool dark : {false, true}) {
    setDark(dark);
    QCoreApplication::processEvents();
    EXPECT_FALSE(writeScreenshot(window.get(), name + (dark ? u"-dark" : u"-light")).isEmpty());
  }
  // Ends in the light theme even if the test was in the dark one before.
  setDark(false);
}

}  // namespace qp::test
