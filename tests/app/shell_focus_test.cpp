// The keyboard after ordinary steps in the real shell, with the real search page and sidebar:
// the mail shortcuts never go dead, and narrow windows reach the navigation by keyboard.
#include "core/router/routes.h"
#include "core/widgets/form_field.h"
#include "features/mailbox/account_chips.h"
#include "features/mailbox/list_screen.h"
#include "features/mailbox/recent_searches.h"
#include "features/mailbox/search_screen.h"
#include "features/mailbox/selection_bar.h"
#include "shell_fixture.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Drives the window with clicks and keys, then sends the next key to the widget that holds the
// focus, so a step that drops or misplaces the focus shows up as a failed press or a wrong
// selection. Tests begin by signing in at a chosen width and waiting for inbox rows, since the
// shortcuts need a list to act on. The helpers here poll until the focus, a page or its rows exist
// before going on. The narrow-window tests further down build on the same helpers and add the
// navigation drawer.
class ShellFocusTest : public test::ShellFixture {
 protected:
  // A user never presses inside the loop turn of the step before: the focus has settled.
  void pressAfterStep(Qt::Key key) {
    // Closing or rebuilding a widget can leave a few loop turns with no focus at all, and press()
    // fails at once in that state. A failed ASSERT in a helper returns from the helper, not from
    // the calling test.
    ASSERT_TRUE(test::spinUntil([] { return QApplication::focusWidget() != nullptr; }))
        << "nothing has the keyboard focus";
    press(key);
  }
  void typeAfterStep(char character) {
    ASSERT_TRUE(test::spinUntil([] { return QApplication::focusWidget() != nullptr; }));
    type(character);
  }
  SearchScreen* search() { return shell()->findChild<SearchScreen*>(); }
  // An empty list stands for three states: no search page, no submitted query, or no rows yet.
  // Callers can therefore poll for "not empty" without checking the page first.
  QList<MessageSummary> results() {
    return search() && search()->resultsQuery() ? rows(*search()->resultsQuery())
                                                : QList<MessageSummary>();
  }
  void settle() { ASSERT_TRUE(network->settle()); }
  bool focusInShell() {
    const QWidget* focus = QApplication::focusWidget();
    return focus && shell()->isAncestorOf(focus);
  }
  // The slash goes through the focused widget, so it tests the shortcut; the text then goes
  // straight to the field. The last wait needs at least one hit, so a text that matches nothing in
  // the sample data fails here.
  void submitSearch(const QString& text) {
    typeAfterStep('/');
    ASSERT_TRUE(test::spinUntil([&] { return search() && search()->field()->hasFocus(); }));
    QTest::keyClicks(search()->field(), text);
    QTest::keyClick(search()->field(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !results().isEmpty(); }));
  }
};

TEST_F(ShellFocusTest, SubmittingASearchAndEscapeInItsFieldLeaveTheKeysWorking) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  submitSearch(u"invoice"_s);
  ASSERT_EQ(router().state().query.value(u"q"_s), u"invoice");
  pressAfterStep(Qt::Key_J);
  // With nothing selected, J takes the first row. value() gives a default summary for a missing
  // row, so a short list fails the comparison instead of asserting inside Qt.
  EXPECT_EQ(selected(), results().value(0).id);

  // Back into the field, and out again with Escape.
  typeAfterStep('/');
  // No wait here: the search page already exists, so the slash has to move the focus while its own
  // key event is handled.
  ASSERT_TRUE(search()->field()->hasFocus());
  QTest::keyClick(search()->field(), Qt::Key_Escape);
  EXPECT_FALSE(search()->field()->hasFocus());
  pressAfterStep(Qt::Key_J);
  // The selection stayed on row 0 while the field had the focus, so this J moves on to row 1.
  EXPECT_EQ(selected(), results().value(1).id);
  EXPECT_EQ(search()->field()->text(), u"invoice");  // J typed nothing
  typeAfterStep('?');
  EXPECT_EQ(ui::openOverlays(app.get()).size(), 1u);
}

TEST_F(ShellFocusTest, AClickedSidebarRowKeepsTheKeysWhenTheCountsRebuildTheRows) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  // QPointer turns null when the tile is destroyed, which is how the test later knows that the
  // rows really were rebuilt.
  QPointer<SidebarTile> inboxRow = shell()->sidebar()->tile(u"Inbox"_s);
  ASSERT_NE(inboxRow, nullptr);
  QTest::mouseClick(inboxRow, Qt::LeftButton);
  // Taken before the archive, so the indexes below refer to the list as it was with the archived
  // message still in it.
  const QStringList ids = inboxIds();
  pressAfterStep(Qt::Key_J);
  ASSERT_EQ(selected(), ids[0]);
  pressAfterStep(Qt::Key_E);
  ASSERT_TRUE(test::spinUntil([&] { return sentActions().size() == 1; }));
  // The archive refreshes the counts a moment later, which rebuilds every row.
  ASSERT_TRUE(network->settle());
  // The order matters: the archive's reply must be in before the delay is advanced, and the settle
  // after the rebuild lets the refreshed lists arrive before the next key.
  timers->advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(test::spinUntil([&] { return inboxRow.isNull(); }));
  ASSERT_TRUE(network->settle());
  pressAfterStep(Qt::Key_J);
  // Archiving ids[0] moves the selection on to ids[1], and J goes one further to ids[2]. A result
  // of ids[1] would mean the archive had left the selection behind.
  EXPECT_EQ(selected(), ids[2]);
  pressAfterStep(Qt::Key_E);
  EXPECT_TRUE(test::spinUntil([&] { return sentActions().size() == 2; }));
}

TEST_F(ShellFocusTest, TheHelpClosedAfterTheSidebarRebuiltItsOpenerLeavesTheKeysWorking) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  // Requests from the start must be finished first, or their rebuild could delete the help row
  // before the click and the null check below would prove nothing about the new mail.
  settle();
  QPointer<SidebarTile> helpRow = shell()->sidebar()->tile(u"Keyboard shortcuts"_s);
  ASSERT_NE(helpRow, nullptr);
  QTest::mouseClick(helpRow, Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return ui::openOverlays(app.get()).size() == 1; }));
  // New mail changes the counts while the help is open, which rebuilds every row.
  auto& messages = server.store().messages;
  messages.insert(messages.begin(), test::FakeStore::messageJson(u"fresh"_s,
                                                                 {{"accountId", "acc_home"}}));
  // The store was changed without the client knowing; this event is what makes it ask for the
  // counts again.
  events.sendEvent({{"type", "counts.changed"}, {"data", test::Json::object()}});
  ASSERT_TRUE(events.sync());
  ASSERT_TRUE(network->settle());
  timers->advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(test::spinUntil([&] { return helpRow.isNull(); }));
  pressAfterStep(Qt::Key_Escape);
  ASSERT_TRUE(test::spinUntil([&] { return ui::openOverlays(app.get()).empty(); }));
  QCoreApplication::processEvents();  // the user's next key comes on a later turn
  // Read after the new mail came in, so the expected rows match the list whether or not the fresh
  // message has reached it.
  const QStringList ids = inboxIds();
  pressAfterStep(Qt::Key_J);
  EXPECT_EQ(selected(), ids.value(0));
  pressAfterStep(Qt::Key_J);
  EXPECT_EQ(selected(), ids.value(1));
}

TEST_F(ShellFocusTest, AClickedAccountChipLeavesTheKeysWorking) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  FilterChip* work = nullptr;
  ASSERT_TRUE(test::spinUntil([&] {
    // A chip can exist before it is shown, and a click needs a visible one. The pointer is used
    // right after the wait, with no event between that could replace the chip.
    if (auto* chips = shell()->findChild<AccountFilterChips*>())
      for (FilterChip* chip : chips->chips())
        if (chip->label() == u"Work" && chip->isVisible()) work = chip;
    return work != nullptr;
  }));
  QTest::mouseClick(work, Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] {
    const QList<MessageSummary> shown = inbox();
    // all_of is true for an empty list, so without the first check the wait could end while the
    // filtered list is still loading.
    return !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [](const auto& m) {
      return m.accountId == u"acc_work";
    });
  }));
  pressAfterStep(Qt::Key_J);
  EXPECT_EQ(selected(), inbox().first().id);
}

TEST_F(ShellFocusTest, AClickedRecentSearchLeavesTheKeysWorking) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  // Puts the search into the history directly, so the page opens with a recent row and no earlier
  // search has touched the focus.
  scope().notifier(recentSearchesProvider)->add(u"invoice"_s);
  router().go(Routes::search());
  ASSERT_TRUE(test::spinUntil([&] { return search() && !search()->recentRows().isEmpty(); }));
  QTest::mouseClick(search()->recentRows().first(), Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return !results().isEmpty(); }));
  pressAfterStep(Qt::Key_J);
  EXPECT_EQ(selected(), results().first().id);
}

TEST_F(ShellFocusTest, TheReadingPaneReplacingTheFocusedMessageKeepsTheKeys) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  pressAfterStep(Qt::Key_J);
  ASSERT_TRUE(test::spinUntil([&] { return paneSubject() == subjectOf(ids[0]); }));
  // The user clicks into the message shown, which takes the focus.
  QWidget* shownView = pane()->content();
  // Which button it is does not matter; it has to lie inside the content that the next message
  // replaces. Setting the focus instead of clicking avoids setting off the button's own action.
  auto* control = shownView->findChild<QToolButton*>();
  ASSERT_NE(control, nullptr);
  control->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(shownView->isAncestorOf(QApplication::focusWidget()));
  pressAfterStep(Qt::Key_J);
  ASSERT_EQ(selected(), ids[1]);
  ASSERT_TRUE(test::spinUntil([&] { return paneSubject() == subjectOf(ids[1]); }));
  // The focused button belonged to the previous message's view, so the focus has to have moved to
  // a widget that outlives the change.
  EXPECT_TRUE(focusInShell());
  pressAfterStep(Qt::Key_J);
  EXPECT_EQ(selected(), ids[2]);
  pressAfterStep(Qt::Key_K);
  EXPECT_EQ(selected(), ids[1]);
}

TEST_F(ShellFocusTest, AddAccountStartsInTheAddressField) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  QTest::mouseClick(shell()->sidebar()->tile(u"Add account"_s), Qt::LeftButton);
  ASSERT_TRUE(test::spinUntil([&] { return location() == u"/settings/accounts/add"; }));
  ASSERT_TRUE(test::spinUntil([] { return QApplication::focusWidget() != nullptr; }));
  // Typed into whatever has the focus, not into the field found by name below, so the text
  // arriving there proves where the page put the focus.
  QTest::keyClicks(QApplication::focusWidget(), u"ada@home.example"_s);
  auto* field = router().topPage()->findChild<FormField*>(u"addressField"_s);
  ASSERT_NE(field, nullptr);
  QLineEdit* address = field->edit();
  EXPECT_EQ(address->text(), u"ada@home.example");
  EXPECT_EQ(QApplication::focusWidget(), address);
}

// A tag, an account and a search named with "&" show as written and take no Alt key.
TEST_F(ShellFocusTest, NamesWithAnAmpersandShowAsWrittenAndTakeNoKey) {
  // Tag and label are set before the window opens, so the first load already brings them.
  server.store().tags.push_back({{"id", "tag_rnd"},
                                 {"name", "R&D"},
                                 {"color", "#2E7D32"},
                                 {"sortOrder", 9},
                                 {"createdAt", "2024-01-01T00:00:00.000Z"}});
  server.store().accounts[1]["label"] = "Q&A";
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  // The sidebar and the chips are rebuilt as the lists arrive, so the buttons are found
  // after the wait, with no event between that could delete them.
  const auto named = [&] {
    // A slot stays null until its button exists, which makes "contains no null" the condition to
    // wait for. The third slot is filled from the chips.
    QList<QAbstractButton*> found{shell()->sidebar()->tile(u"R&D"_s),
                                  shell()->sidebar()->tile(u"Q&A"_s), nullptr};
    if (auto* chips = shell()->findChild<AccountFilterChips*>())
      for (FilterChip* chip : chips->chips())
        if (chip->label() == u"Q&A") found[2] = chip;
    return found;
  };
  ASSERT_TRUE(test::spinUntil([&] { return !named().contains(nullptr); }));
  for (QAbstractButton* button : named()) {
    ASSERT_NE(button, nullptr);
    // Qt reads a single "&" in a button's text as marking a key: "R&D" would give Alt+D and "Q&A"
    // Alt+A. A doubled "&&" shows one ampersand and gives no key.
    EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << button->text().toStdString();
  }
  shoot(u"shell-1400-ampersand-names"_s);
  // Alt+D and Alt+A go nowhere.
  press(Qt::Key_D, Qt::AltModifier);
  press(Qt::Key_A, Qt::AltModifier);
  QCoreApplication::processEvents();
  // A triggered tag row would have changed the location, and a triggered account chip the filter,
  // so both are checked.
  EXPECT_EQ(location(), u"/view/inbox");
  EXPECT_EQ(scope().read(inboxAccountFilterProvider), QStringList());

  scope().notifier(recentSearchesProvider)->add(u"R&D budget"_s);
  router().go(Routes::search());
  ASSERT_TRUE(test::spinUntil([&] { return search() && !search()->recentRows().isEmpty(); }));
  RecentSearchRow* recent = search()->recentRows().first();
  EXPECT_EQ(recent->search(), u"R&D budget");
  EXPECT_TRUE(QKeySequence::mnemonic(recent->text()).isEmpty());
  search()->field()->setFocus();
  QTest::keyClicks(search()->field(), u"tag:r"_s);
  ASSERT_TRUE(test::spinUntil([&] { return !search()->suggestionChips().isEmpty(); }));
  for (QAbstractButton* chip : search()->suggestionChips())
    EXPECT_TRUE(QKeySequence::mnemonic(chip->text()).isEmpty()) << chip->text().toStdString();
}

// Narrow windows: the navigation is one key away from the list and the search page.
class NarrowShellTest : public ShellFocusTest {
 protected:
  // Several pages can each have a button of this name, so hidden ones are passed over. Null means
  // that none is showing.
  QToolButton* menuButton() {
    for (auto* button : shell()->findChildren<QToolButton*>(u"openNavigation"_s))
      if (button->isVisible()) return button;
    return nullptr;
  }
  SidebarTile* drawerTile(const QString& label) {
    // Looks inside the topmost overlay, as a search from the shell could find a sidebar outside
    // the drawer. Null when nothing is open or the top overlay holds no sidebar.
    const auto overlays = ui::openOverlays(app.get());
    if (overlays.empty()) return nullptr;
    auto* sidebar = overlays.back().panel()->findChild<Sidebar*>();
    return sidebar ? sidebar->tile(label) : nullptr;
  }
  // Tab until `target` has the focus.
  void tabTo(QWidget* target) {
    // The limit makes a target that Tab cannot reach fail the test instead of looping forever. No
    // key is sent if the target already has the focus.
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
      press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), target);
  }
};

TEST_F(NarrowShellTest, TheMenuButtonOpensTheDrawerOnItsCurrentRowAndEscapeClosesIt) {
  startSignedIn(600);
  ASSERT_TRUE(inboxLoaded());
  QToolButton* menu = menuButton();
  ASSERT_NE(menu, nullptr) << "no menu button on the narrow list";
  EXPECT_EQ(menu->toolTip(), u"Open navigation");
  EXPECT_LT(menu->mapTo(app.get(), QPoint(0, 0)).x(), 20);  // at the start of the top bar
  tabTo(menu);
  press(Qt::Key_Space);
  ASSERT_TRUE(shell()->isDrawerOpen());
  ASSERT_NE(drawerTile(u"Inbox"_s), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), drawerTile(u"Inbox"_s));
  shoot(u"shell-600-drawer-open"_s);

  press(Qt::Key_Escape);
  ASSERT_TRUE(test::spinUntil([&] { return !shell()->isDrawerOpen(); }));
  // The focus returns to the button that opened the drawer, which the next Space relies on to open
  // it again.
  EXPECT_EQ(QApplication::focusWidget(), menu);

  // Sent is reached by keyboard alone, and the mail keys work on its list at once.
  press(Qt::Key_Space);
  ASSERT_TRUE(shell()->isDrawerOpen());
  tabTo(drawerTile(u"Sent"_s));
  press(Qt::Key_Space);
  ASSERT_TRUE(test::spinUntil([&] { return location() == Routes::view(MailView::sent); }));
  EXPECT_FALSE(shell()->isDrawerOpen());
  const auto sent = readEffectiveQuery(scope(), MessageQuery{.view = MailView::sent});
  ASSERT_TRUE(test::spinUntil([&] { return !rows(sent).isEmpty(); }));
  // The shell clears the selection once a new list has been shown; a J pressed before that would
  // lose its effect.
  ASSERT_TRUE(network->settle());
  pressAfterStep(Qt::Key_J);
  EXPECT_EQ(selected(), rows(sent).first().id);
}

TEST_F(NarrowShellTest, TheSearchPageHasTheMenuButtonOnlyWhileNarrow) {
  startSignedIn(600);
  ASSERT_TRUE(inboxLoaded());
  shoot(u"shell-600-menu-button"_s);
  router().go(Routes::search());
  ASSERT_TRUE(test::spinUntil([&] { return search() != nullptr && search()->isVisible(); }));
  ASSERT_TRUE(test::spinUntil([&] { return search()->navigationButton()->isVisible(); }));
  QTest::mouseClick(search()->navigationButton(), Qt::LeftButton);
  ASSERT_TRUE(shell()->isDrawerOpen());
  press(Qt::Key_Escape);
  ASSERT_TRUE(test::spinUntil([&] { return !shell()->isDrawerOpen(); }));
  // resizeTo() handles the pending events itself, so the button's visibility can be checked
  // directly after each step.
  resizeTo(900);
  EXPECT_FALSE(search()->navigationButton()->isVisible());
  resizeTo(600);
  EXPECT_TRUE(search()->navigationButton()->isVisible());
  // Straight to three panes, where the search page keeps its width from the first step on.
  resizeTo(1400);
  EXPECT_FALSE(search()->navigationButton()->isVisible());
  shoot(u"shell-search-600-widened-to-1400"_s);
}

// Return presses the menu button and the drawer's row as Space does; the row's list then takes
// the mail keys at once, Return included.
TEST_F(NarrowShellTest, ADrawerRowChosenByReturnLeavesTheMailKeysWorking) {
  startSignedIn(600);
  ASSERT_TRUE(inboxLoaded());
  QToolButton* menu = menuButton();
  ASSERT_NE(menu, nullptr);
  tabTo(menu);
  press(Qt::Key_Return);
  ASSERT_TRUE(shell()->isDrawerOpen());
  SidebarTile* inboxRow = drawerTile(u"Inbox"_s);
  ASSERT_EQ(QApplication::focusWidget(), inboxRow);
  // The keypad's Enter is a different key code in Qt from Return, so the menu button is tested
  // with one and the row with the other.
  press(Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(test::spinUntil([&] { return !shell()->isDrawerOpen(); }));
  EXPECT_EQ(location(), Routes::inbox);
  // The inbox was already the current page, so choosing its row changes no location; the focus
  // must come back to the shortcuts without help from a page change.
  EXPECT_EQ(QApplication::focusWidget(), shell()->shortcuts());
  pressAfterStep(Qt::Key_J);
  EXPECT_EQ(selected(), inboxIds().value(0));
  pressAfterStep(Qt::Key_Return);
  EXPECT_TRUE(test::spinUntil([&] { return location() == Routes::message(inboxIds().value(0)); }));
}

TEST_F(NarrowShellTest, PressesAtTheStartEdgeReachWhatLiesThereAndOnlyADragOpensTheDrawer) {
  startSignedIn(600);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();

  // The first pixels of the selection bar's "Clear selection".
  scope().notifier(selectionProvider)->toggle(ids[1]);
  auto* screen = shell()->findChild<MessageListScreen*>();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(test::spinUntil([&] {
    auto* bar = screen->findChild<SelectionBar*>();
    return bar && bar->isVisible();
  }));
  auto* clear = screen->findChild<QToolButton*>(u"clearSelection"_s);
  ASSERT_NE(clear, nullptr);
  // Aims at 10 pixels from the window's left edge. A button starting at 4 is clicked at its own x
  // of 6; one starting at 12 would give -2, which is raised to 0, so the click lands at 12.
  const QPoint clearAt(std::max(0, 10 - clear->mapTo(app.get(), QPoint()).x()),
                       clear->height() / 2);
  ASSERT_LT(clear->mapTo(app.get(), clearAt).x(), 20);
  ASSERT_TRUE(clear->rect().contains(clearAt));
  QTest::mouseClick(clear, Qt::LeftButton, {}, clearAt);
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_FALSE(shell()->isDrawerOpen());

  // The first pixels of a row open its message.
  MessageListView* view = listView();
  const QRect row = view->rowRect(ids[0]);
  // Four pixels in from the left instead of the row's centre, to press where a drag for the drawer
  // would begin.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(4, row.center().y()));
  ASSERT_TRUE(test::spinUntil([&] { return location() == Routes::message(ids[0]); }));
  EXPECT_FALSE(shell()->isDrawerOpen());
}

TEST_F(NarrowShellTest, ADragInwardFromTheStartEdgeOpensTheDrawerWithoutAClick) {
  startSignedIn(600);
  ASSERT_TRUE(inboxLoaded());
  QToolButton* menu = menuButton();
  ASSERT_NE(menu, nullptr);
  // Pressed on the menu button at the very edge and dragged inward: the drawer, no click.
  const QPoint start(2, menu->height() / 2);
  ASSERT_LT(menu->mapTo(app.get(), start).x(), 20);
  QTest::mousePress(menu, Qt::LeftButton, {}, start);
  const QPointF to(start.x() + 40, start.y());
  // A move event names no changed button but lists the left one as held, which is what makes it a
  // drag and not a hover. It runs from x 2 to x 42 at the same height.
  QMouseEvent drag(QEvent::MouseMove, to, menu->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(menu, &drag);
  // Checked before the release: the drawer opens during the drag itself.
  ASSERT_TRUE(shell()->isDrawerOpen());
  QTest::mouseRelease(menu, Qt::LeftButton, {}, to.toPoint());
  EXPECT_FALSE(menu->isDown());
  // Had the release clicked the button, a second drawer would have been asked for; one is open.
  EXPECT_EQ(ui::openOverlays(app.get()).size(), 1u);
  press(Qt::Key_Escape);
  EXPECT_TRUE(test::spinUntil([&] { return !shell()->isDrawerOpen(); }));
}

}  // namespace
}  // namespace qp
