// The shell as a user meets it: the real window and route table over the development server's
// sample data, driven with keys and clicks.
#include "features/auth/login_parts.h"
#include "features/auth/login_screen.h"
#include "features/mailbox/search_focus.h"
#include "helpers/wheel.h"
#include "shell_fixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

class ShellTest : public test::ShellFixture {
 protected:
  // The action requests so far: the action and its ids.
  bool showsSubject(const QString& id) {
    return test::spinUntil([&] { return paneSubject() == subjectOf(id); });
  }
};

TEST_F(ShellTest, SigningInShowsTheUnifiedInboxInThreePanes) {
  open(1400);
  auto* login = app->findChild<LoginScreen*>();
  ASSERT_NE(login, nullptr);
  auto fill = [&](const char* name, const QString& text) {
    auto* edit = login->findChild<auth::LoginField*>(QString::fromLatin1(name))->edit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  };
  fill("serverField", server.serverUrl().toString());
  QTest::keyClick(login->findChild<auth::LoginField*>(u"serverField"_s)->edit(), Qt::Key_Return);
  ASSERT_TRUE(test::spinUntil([&] { return login->showsAccountStep() && !login->isBusy(); }));
  fill("usernameField", u"ada"_s);
  fill("passwordField", QString::fromLatin1(test::kSamplePassword));
  QTest::mouseClick(login->findChild<QPushButton*>(u"submitButton"_s), Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return location() == u"/view/inbox"; }));

  ASSERT_NE(shell(), nullptr);
  EXPECT_EQ(shell()->currentLayout(), AppShell::Layout::threePane);
  EXPECT_TRUE(shell()->sidebar()->isVisible());
  EXPECT_EQ(shell()->sidebar()->width(), kSidebarWidth);
  EXPECT_EQ(shell()->listPane()->width(), 448);  // 0.32 × 1400
  ASSERT_NE(pane(), nullptr);
  EXPECT_TRUE(pane()->isVisible());
  EXPECT_FALSE(shell()->composeButton()->isVisible());
  ASSERT_TRUE(inboxLoaded());
  // Nothing is selected yet: the pane says how to get started.
  auto* empty = pane()->content();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->objectName(), u"readingPaneEmpty");
  QStringList texts;
  for (auto* label : empty->findChildren<ui::TextLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(u"No message selected"_s)) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(
      u"Select a message to read it here. Press ? to see the keyboard shortcuts."_s));
}

TEST_F(ShellTest, JAndKMoveTheSelectedMessageAndTheReadingPaneFollows) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  ASSERT_GE(ids.size(), 3);

  press(Qt::Key_J);  // nothing selected: the first
  EXPECT_EQ(selected(), ids[0]);
  EXPECT_TRUE(showsSubject(ids[0]));
  press(Qt::Key_J);
  press(Qt::Key_Down);
  EXPECT_EQ(selected(), ids[2]);
  EXPECT_EQ(pane()->shownId(), ids[2]);
  EXPECT_TRUE(showsSubject(ids[2]));
  press(Qt::Key_K);
  EXPECT_EQ(selected(), ids[1]);
  press(Qt::Key_Up);
  press(Qt::Key_K);  // the first stays: no wrap
  EXPECT_EQ(selected(), ids[0]);
  EXPECT_TRUE(showsSubject(ids[0]));
  // Moving with a modifier held is no shortcut.
  press(Qt::Key_J, Qt::ShiftModifier);
  EXPECT_EQ(selected(), ids[0]);

  // After a click in the list and a change of list, the keys still reach the shortcuts.
  QTest::mouseClick(listView()->viewport(), Qt::LeftButton, {},
                    listView()->rowRect(ids[1]).center());
  ASSERT_EQ(selected(), ids[1]);
  router().go(Routes::view(MailView::all));
  const auto all = readEffectiveQuery(scope(), MessageQuery{.view = MailView::all});
  ASSERT_TRUE(test::spinUntil([&] { return !rows(all).isEmpty(); }));
  // The change of list clears the selected message once it has been shown.
  QCoreApplication::processEvents();
  // The clicked list is gone with its page: the focus must not wander off to a banner
  // outside the shell (the sample data's failed send shows one).
  press(Qt::Key_J);
  EXPECT_EQ(selected(), rows(all).first().id);
}

TEST_F(ShellTest, KWithNothingSelectedAlsoSelectsTheFirst) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  press(Qt::Key_K);
  EXPECT_EQ(selected(), inboxIds().first());
}

TEST_F(ShellTest, EArchivesThePaneMovesOnAndZUndoes) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  press(Qt::Key_J);
  press(Qt::Key_J);
  ASSERT_EQ(selected(), ids[1]);

  press(Qt::Key_E);
  EXPECT_FALSE(inboxIds().contains(ids[1]));
  EXPECT_EQ(selected(), ids[2]);  // the one that followed, now at its place
  EXPECT_TRUE(showsSubject(ids[2]));
  ASSERT_TRUE(test::spinUntil([&] { return sentActions().size() == 1; }));
  EXPECT_EQ(sentActions()[0], std::pair(u"archive"_s, QStringList{ids[1]}));

  press(Qt::Key_Z);
  ASSERT_TRUE(test::spinUntil([&] { return sentActions().size() == 2; }));
  EXPECT_EQ(sentActions()[1], std::pair(u"moveToInbox"_s, QStringList{ids[1]}));
  EXPECT_TRUE(test::spinUntil([&] { return inboxIds().mid(0, 3) == ids.mid(0, 3); }));
}

TEST_F(ShellTest, EnterOpensTheMessageAsAPageOfItsOwnAndBackReturns) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  press(Qt::Key_J);
  press(Qt::Key_Return);
  EXPECT_EQ(location(), Routes::message(ids[0]));
  auto* page = top<MessageScreen>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_FALSE(shell()->isVisible());
  ASSERT_TRUE(test::spinUntil([&] {
    auto* subject = page->findChild<ui::TextLabel*>(u"subject"_s);
    return subject && subject->text() == subjectOf(ids[0]);
  }));
  // The shortcuts stay with the shell: J on the page moves nothing.
  press(Qt::Key_J);
  EXPECT_EQ(selected(), ids[0]);

  QTest::mouseClick(page->findChild<QToolButton*>(u"backButton"_s), Qt::LeftButton);
  EXPECT_EQ(location(), u"/view/inbox");
  EXPECT_TRUE(shell()->isVisible());
  EXPECT_EQ(selected(), ids[0]);
  // The keys work again at once, without a click first.
  QCoreApplication::processEvents();
  press(Qt::Key_J);
  EXPECT_EQ(selected(), ids[1]);

  // A click in the list gives it the focus; Enter still opens from there.
  clickRow(ids[2]);
  ASSERT_EQ(QApplication::focusWidget(), listView());
  ASSERT_EQ(selected(), ids[2]);
  press(Qt::Key_Enter);  // the number pad's
  EXPECT_EQ(location(), Routes::message(ids[2]));
}

// A list page with a text field above the list, as the search page has.
class ShellWithFieldTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    pages.list = [](state::Scope& scope, const nav::RouteState&, const MessageQuery& query) {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      auto* field = new QLineEdit(page);
      field->setObjectName(u"field"_s);
      column->addWidget(field);
      column->addWidget(new MessageListView(scope, query, emptyListText(query), {}, nullptr, page),
                        1);
      return page;
    };
  }
  QLineEdit* field() { return shell()->findChild<QLineEdit*>(u"field"_s); }
};

TEST_F(ShellWithFieldTest, KeysTypedIntoATextFieldStayThere) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  press(Qt::Key_J);
  press(Qt::Key_X);
  ASSERT_EQ(selection(), QStringList{ids[0]});
  field()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field());

  press(Qt::Key_J);
  press(Qt::Key_E);
  type('/');
  press(Qt::Key_Escape);
  EXPECT_EQ(field()->text(), u"je/");
  EXPECT_EQ(selected(), ids[0]);
  EXPECT_EQ(selection(), QStringList{ids[0]});  // Escape in a field clears nothing
  EXPECT_EQ(location(), u"/view/inbox");
  EXPECT_TRUE(sentActions().isEmpty());
}

class ShellSearchTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The search page is another's to build; a bare page stands at its route here.
    pages.search = [](state::Scope&, const nav::RouteState&) {
      auto* page = new QWidget;
      page->setObjectName(u"searchPage"_s);
      return page;
    };
  }
  int focusRequests() { return scope().read(searchFocusRequestProvider); }
};

TEST_F(ShellSearchTest, SlashGoesToSearchAndAsksForTheField) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  type('/');
  EXPECT_EQ(location(), u"/search");
  EXPECT_EQ(focusRequests(), 1);
  EXPECT_TRUE(shell()->isVisible());  // search lives in the shell
}

TEST_F(ShellSearchTest, SlashOnASearchKeepsItsText) {
  startSignedIn(1400);
  router().go(Routes::search(u"from:ada in:trash"_s));
  QCoreApplication::processEvents();
  type('/');
  EXPECT_EQ(router().state().query.value(u"q"_s), u"from:ada in:trash");
  EXPECT_EQ(focusRequests(), 1);
}

TEST_F(ShellSearchTest, OnABlankSearchThePaneShowsTheMessageButMovesOnToNothing) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QString id = inboxIds().first();
  router().go(Routes::search());
  QCoreApplication::processEvents();
  ASSERT_NE(pane(), nullptr);
  EXPECT_EQ(pane()->query(), std::nullopt);
  select(id);
  EXPECT_EQ(pane()->shownId(), id);
  pane()->next();
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_EQ(pane()->content()->objectName(), u"readingPaneEmpty");
}

TEST_F(ShellTest, ANarrowWindowShowsOnePaneAndTheMessageOnItsOwnPage) {
  startSignedIn(600);
  ASSERT_TRUE(inboxLoaded());
  EXPECT_EQ(shell()->currentLayout(), AppShell::Layout::narrow);
  EXPECT_FALSE(shell()->sidebar()->isVisible());
  EXPECT_EQ(pane(), nullptr);
  EXPECT_TRUE(shell()->composeButton()->isVisible());
  EXPECT_EQ(shell()->listPane()->width(), 600);
  const QString id = inboxIds().first();

  QCoreApplication::processEvents();
  clickRow(id);
  ASSERT_TRUE(test::spinUntil([&] { return location() == Routes::message(id); }));
  auto* page = top<MessageScreen>();
  ASSERT_NE(page, nullptr);
  QTest::mouseClick(page->findChild<QToolButton*>(u"backButton"_s), Qt::LeftButton);
  EXPECT_EQ(location(), u"/view/inbox");
  EXPECT_TRUE(shell()->isVisible());
}

TEST_F(ShellTest, TheComposeButtonOpensANewMessageAndHidesWhileMessagesAreSelected) {
  startSignedIn(600);
  ASSERT_TRUE(inboxLoaded());
  auto* compose = shell()->composeButton();
  EXPECT_EQ(compose->toolTip(), u"Compose");
  const QStringList ids = inboxIds();
  scope().notifier(selectionProvider)->toggle(ids[0]);
  EXPECT_FALSE(compose->isVisible());
  scope().notifier(selectionProvider)->toggle(ids[1]);
  EXPECT_FALSE(compose->isVisible());
  scope().notifier(selectionProvider)->clear();
  EXPECT_TRUE(compose->isVisible());

  QTest::mouseClick(compose, Qt::LeftButton);
  EXPECT_EQ(location(), Routes::compose);
}

TEST_F(ShellTest, ANarrowWindowKeepsTheSidebarInADrawer) {
  startSignedIn(600);
  // Pulled out by a drag from the start edge, over whatever lies there.
  ASSERT_TRUE(inboxLoaded());
  QWidget* under = listView()->viewport();
  const QPoint edge = under->mapFrom(app.get(), QPoint(4, 300));
  const QPointF inward(edge.x() + 36, edge.y());
  QTest::mousePress(under, Qt::LeftButton, {}, edge);
  QMouseEvent drag(QEvent::MouseMove, inward, under->mapToGlobal(inward), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(under, &drag);
  QTest::mouseRelease(under, Qt::LeftButton, {}, inward.toPoint());
  ASSERT_TRUE(shell()->isDrawerOpen());
  EXPECT_EQ(location(), u"/view/inbox");  // the row under the press did not open
  auto overlays = ui::openOverlays(app.get());
  ASSERT_EQ(overlays.size(), 1u);
  auto* drawn = overlays[0].panel()->findChild<Sidebar*>();
  ASSERT_NE(drawn, nullptr);
  // A tap in the sidebar closes the drawer.
  Q_EMIT drawn->actionTaken();
  EXPECT_TRUE(test::spinUntil([&] { return !shell()->isDrawerOpen(); }));
  // A wide window has no drawer.
  resizeTo(900);
  shell()->openDrawer();
  EXPECT_FALSE(shell()->isDrawerOpen());
}

struct WidthCase {
  const char* label;
  int width;
  AppShell::Layout layout;
  int listWidth;  // 0: the rest of the window
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << c.label;
}

class ShellWidths : public test::ShellFixture, public testing::WithParamInterface<WidthCase> {
 protected:
  void expectLayout(const WidthCase& c);
};

void ShellWidths::expectLayout(const WidthCase& c) {
  ASSERT_EQ(app->width(), c.width);
  AppShell* s = shell();
  const bool wide = c.layout != AppShell::Layout::narrow;
  const bool three = c.layout == AppShell::Layout::threePane;
  EXPECT_EQ(s->currentLayout(), c.layout);
  EXPECT_EQ(s->sidebar()->isVisible(), wide);
  EXPECT_EQ(s->composeButton()->isVisible(), !wide);
  EXPECT_EQ(pane() != nullptr, three);
  const int expected = c.listWidth ? c.listWidth : c.width - (wide ? kSidebarWidth + 1 : 0);
  EXPECT_EQ(s->listPane()->width(), expected);
  if (three) {
    EXPECT_EQ(pane()->width(), c.width - kSidebarWidth - 1 - c.listWidth - 1);
  }
  // The list's header offers the drawer only while there is one.
  auto* menu = s->listPane()->findChild<QToolButton*>(u"openNavigation"_s);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->isVisible(), !wide);
  // Beside the reading pane the list is a group of its own for screen readers.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(s->listPane());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role() == QAccessible::Grouping, three);
  EXPECT_EQ(node->text(QAccessible::Name), u"Message list");
}

TEST_P(ShellWidths, LayOutThePanesByTheWindowsWidth) {
  startSignedIn(1000);
  resizeTo(GetParam().width);
  expectLayout(GetParam());
}

// The three panes hold no minimum of their own: one resize reaches any width.
TEST_P(ShellWidths, AThreePaneWindowTakesAnyWidthInOneStep) {
  startSignedIn(1600);
  ASSERT_EQ(shell()->currentLayout(), AppShell::Layout::threePane);
  resizeTo(GetParam().width);
  expectLayout(GetParam());
  if (GetParam().width == 600) {
    ASSERT_TRUE(inboxLoaded());
    shoot(u"shell-from-1600-to-600"_s);
  }
}

TEST_P(ShellWidths, ANarrowWindowTakesAnyWidthInOneStep) {
  startSignedIn(600);
  ASSERT_TRUE(inboxLoaded());
  ASSERT_EQ(shell()->currentLayout(), AppShell::Layout::narrow);
  resizeTo(GetParam().width);
  expectLayout(GetParam());
  if (GetParam().width == 1500) shoot(u"shell-from-600-to-1500"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, ShellWidths,
    testing::Values(WidthCase{"narrow_360", 360, AppShell::Layout::narrow, 0},
                    WidthCase{"narrow_600", 600, AppShell::Layout::narrow, 0},
                    WidthCase{"narrow_699", 699, AppShell::Layout::narrow, 0},
                    WidthCase{"wide_700", 700, AppShell::Layout::wide, 0},
                    WidthCase{"wide_1099", 1099, AppShell::Layout::wide, 0},
                    WidthCase{"three_1100_raised_to_380", 1100, AppShell::Layout::threePane, 380},
                    WidthCase{"three_1500_a_third", 1500, AppShell::Layout::threePane, 480},
                    WidthCase{"three_2000_kept_at_480", 2000, AppShell::Layout::threePane, 480}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ShellSearchTest, ChangingTheListClearsTheSelectionAndRemembersOnlyLists) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  // Opening the shell remembers its list and clears nothing.
  select(ids[0]);
  scope().notifier(selectionProvider)->toggle(ids[1]);
  QCoreApplication::processEvents();
  EXPECT_EQ(scope().read(prefsProvider).lastLocation, u"/view/inbox");
  EXPECT_EQ(selected(), ids[0]);
  EXPECT_EQ(selection(), QStringList{ids[1]});

  router().go(Routes::view(MailView::flagged));
  QCoreApplication::processEvents();
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_EQ(scope().read(prefsProvider).lastLocation, u"/view/flagged");

  // Search locations are never remembered, but still clear the selection.
  select(ids[0]);
  router().go(Routes::search(u"invoice"_s));
  QCoreApplication::processEvents();
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_EQ(scope().read(prefsProvider).lastLocation, u"/view/flagged");

  router().go(Routes::tag(u"tag_bills"_s));
  QCoreApplication::processEvents();
  EXPECT_EQ(scope().read(prefsProvider).lastLocation, u"/tag/tag_bills");
}

TEST_F(ShellTest, MessagesLeavingTheListMoveThePaneOnToTheirPlace) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  const QString last = ids.last();
  select(last);
  ASSERT_EQ(pane()->lastIndex(), ids.size() - 1);

  // Deleted elsewhere: the pane's place is past the new end, so the new last is shown.
  events.sendEvent({{"type", "message.deleted"}, {"data", {{"id", last.toStdString()}}}});
  ASSERT_TRUE(events.sync());
  ASSERT_TRUE(test::spinUntil([&] { return !inboxIds().contains(last); }));
  pane()->next();
  EXPECT_EQ(selected(), ids[ids.size() - 2]);
  EXPECT_EQ(pane()->shownId(), ids[ids.size() - 2]);

  // From the middle, the message that followed takes the place.
  select(ids[1]);
  events.sendEvent({{"type", "message.deleted"}, {"data", {{"id", ids[1].toStdString()}}}});
  ASSERT_TRUE(events.sync());
  ASSERT_TRUE(test::spinUntil([&] { return !inboxIds().contains(ids[1]); }));
  pane()->next();
  EXPECT_EQ(selected(), ids[2]);
  EXPECT_EQ(scope().read(autoAdvancedMessageProvider), ids[2]);
}

TEST_F(ShellTest, TheOnlyMessageLeavingTheListLeavesThePaneEmpty) {
  server.store().messages = test::Json::array(
      {test::FakeStore::messageJson(u"solo"_s, {{"accountId", "acc_home"}})});
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  select(u"solo"_s);
  EXPECT_EQ(pane()->lastIndex(), 0);
  events.sendEvent({{"type", "message.deleted"}, {"data", {{"id", "solo"}}}});
  ASSERT_TRUE(events.sync());
  ASSERT_TRUE(test::spinUntil([&] { return inbox().isEmpty(); }));
  pane()->next();
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_EQ(pane()->content()->objectName(), u"readingPaneEmpty");
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// Ordinary scrolling down the settings page passes over the "Undo send" slider and leaves it be.
TEST_F(ShellTest, ScrollingTheSettingsWithTheWheelChangesNoSetting) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  app->resize(1400, 520);  // short enough that the page scrolls on below the slider
  router().push(Routes::settings).detach();
  QSlider* slider = nullptr;
  ASSERT_TRUE(test::spinUntil([&] {
    slider = router().topPage()->findChild<QSlider*>(u"undoSendSlider"_s);
    return slider && slider->isVisible();
  }));
  QScrollArea* page = nullptr;
  for (QWidget* w = slider->parentWidget(); w && !page; w = w->parentWidget())
    page = qobject_cast<QScrollArea*>(w);
  ASSERT_NE(page, nullptr);
  page->ensureWidgetVisible(slider, 0, 0);
  ASSERT_TRUE(network->settle());
  const int value = slider->value();
  const int top = page->verticalScrollBar()->value();
  const auto saves = server.requestsTo("PATCH", u"/settings"_s).size();

  test::turnWheel(slider, 1);
  timers->advance(std::chrono::seconds(1));
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(slider->value(), value);
  EXPECT_GT(page->verticalScrollBar()->value(), top);
  EXPECT_EQ(server.requestsTo("PATCH", u"/settings"_s).size(), saves);
}

TEST_F(ShellTest, SigningOutFromTheSettingsEndsAtTheSignInScreen) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  select(inboxIds().first());
  // The sidebar's settings row leads here.
  router().push(Routes::settings).detach();
  ASSERT_EQ(location(), Routes::settings);
  QWidget* logout = router().topPage()->findChild<QWidget*>(u"logoutRow"_s);
  ASSERT_NE(logout, nullptr);
  QTest::mouseClick(logout, Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return !ui::openOverlays(app.get()).empty(); }));
  QPushButton* confirm = nullptr;
  for (auto* button : ui::openOverlays(app.get())[0].panel()->findChildren<QPushButton*>())
    if (button->text() == u"Log out") confirm = button;
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);

  ASSERT_TRUE(test::spinUntil([&] { return location() == Routes::login; }));
  EXPECT_NE(app->findChild<LoginScreen*>(), nullptr);
  EXPECT_FALSE(secure->entries().contains(u"quillpost.session"_s));
  EXPECT_EQ(selected(), std::nullopt);
}

// A look at the whole window over the sample data, at each layout, in both themes.
struct ScreenCase {
  const char* label;
  int width;
  ThemeMode theme;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.label;
}

class ShellScreens : public test::ShellFixture, public testing::WithParamInterface<ScreenCase> {};

TEST_P(ShellScreens, WriteTheWholeWindow) {
  const ScreenCase& c = GetParam();
  systemTheme.setDark(c.theme == ThemeMode::dark);
  startSignedIn(c.width);
  ASSERT_TRUE(inboxLoaded());
  if (pane()) {
    const QString id = inboxIds().first();
    select(id);
    ASSERT_TRUE(test::spinUntil([&] { return paneSubject() == subjectOf(id); }));
  }
  shoot(u"shell-"_s + QString::fromLatin1(c.label));
}

INSTANTIATE_TEST_SUITE_P(Screens, ShellScreens,
                         testing::Values(ScreenCase{"600-light", 600, ThemeMode::light},
                                         ScreenCase{"600-dark", 600, ThemeMode::dark},
                                         ScreenCase{"1000-light", 1000, ThemeMode::light},
                                         ScreenCase{"1000-dark", 1000, ThemeMode::dark},
                                         ScreenCase{"1400-light", 1400, ThemeMode::light},
                                         ScreenCase{"1400-dark", 1400, ThemeMode::dark}),
                         [](const auto& info) {
                           std::string name = info.param.label;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// The rows are painted with the theme shown now, also after a switch while the list is there.
TEST_F(ShellTest, SwitchingTheThemeRepaintsTheListsRowsInIt) {
  startSignedIn(1000);
  ASSERT_TRUE(inboxLoaded());
  ASSERT_FALSE(listView()->rowDelegate()->painter().theme().isDark());
  setTheme(ThemeMode::dark);
  ASSERT_TRUE(ui::activeTheme().isDark());
  EXPECT_TRUE(listView()->rowDelegate()->painter().theme().isDark());
  // The tints too: the first row's background is dark at once.
  const MessageSummary first = inbox().first();
  EXPECT_LT(listView()->backgroundOf(first).lightness(), 100);
  shoot(u"shell-1000-switched-to-dark"_s);
  setTheme(ThemeMode::light);
  EXPECT_FALSE(listView()->rowDelegate()->painter().theme().isDark());
}

}  // namespace
}  // namespace qp
