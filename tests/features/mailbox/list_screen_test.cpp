// The list screen against the fake server: the header's title and actions, the selection bar
// with its commands, Back, the row menu, the strips above the rows and the welcome text.

#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/events_providers.h"
#include "core/providers/local_state.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/theme/quillpost_theme.h"
#include "core/widgets/components.h"
#include "features/mailbox/account_chips.h"
#include "features/mailbox/connection_banner.h"
#include "features/mailbox/context_menu.h"
#include "features/mailbox/list_screen.h"
#include "features/mailbox/list_view.h"
#include "features/mailbox/selection_bar.h"
#include "features/mailbox/trash_banner.h"
#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"
#include "mailbox_fixture.h"
#include "platform/router/router.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"
#include "platform/ui/theme_controller.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// An account as the server would list it. The defaults describe a healthy one; a status other than
// "ok", with or without an error text, gives the issues banner something to report.
Json account(const char* id, int order, const char* label, const char* color,
             const char* status = "ok", const Json& lastError = nullptr) {
  Json a = accountJson(QString::fromLatin1(id), order, QString::fromUtf8(label));
  a["color"] = color;
  a["status"] = status;
  a["lastError"] = lastError;
  return a;
}

// A query for one view with every other field at its default, so no account or tag narrows it.
MessageQuery viewQuery(MailView view) {
  MessageQuery q;
  q.view = view;
  return q;
}

// The visible entries of a menu; "|" for a divider.
QStringList entriesOf(const QMenu* menu) {
  // Hidden entries are left out because the menus keep some actions and only switch their
  // visibility with the layout.
  QStringList out;
  for (const QAction* a : menu->actions())
    if (a->isVisible()) out << (a->isSeparator() ? u"|"_s : a->text());
  return out;
}

// The buttons show icons only, so their tooltips are what identifies the commands, in order from
// left to right.
QStringList tooltipsOf(const QList<QToolButton*>& buttons) {
  QStringList out;
  for (const QToolButton* b : buttons) out << b->toolTip();
  return out;
}

// Puts a real list screen into the fixture's window and drives it with mouse and keys. Tests fill
// the server's store first, then sign in, then call open(). The results are read back from the
// screen, from the providers in scope() or from the requests the fake server received.
class ListScreenTest : public MailboxFixture {
 protected:
  void SetUp() override {
    MailboxFixture::SetUp();
    // Routes other than the list lead to an empty widget. Navigation can thus be checked by its
    // location without building those pages.
    const auto stand = [](state::Scope&, const nav::RouteState&) { return new QWidget; };
    pages.search = stand;
    pages.settings = stand;
    pages.accounts = stand;
    pages.addAccount = stand;
    pages.editAccount = stand;
    // The override holds its own copy of pages. A test that changes pages afterwards has to set
    // extraOverrides again, and before it signs in.
    extraOverrides = {
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages))};
  }
  void TearDown() override {
    // The screen works with the scope and is a child of the window, so it goes before the base
    // class tears down. Tests that delete it themselves set the pointer to null or open another,
    // which keeps this from deleting it twice.
    delete screen;
    MailboxFixture::TearDown();
  }

  // `settled`: every answer in; false while the test holds one back.
  MessageListScreen* open(const MessageQuery& query = kInbox, QSize size = {1280, 720},
                          bool settled = true) {
    // Replaces the pointer without deleting an earlier screen; a test that opens a second one
    // deletes the first beforehand.
    window->resize(size);
    screen = new MessageListScreen(scope(), query, window.get());
    // No layout ties the screen to the window, so its geometry is set by hand, here and in
    // resize().
    screen->setGeometry(window->rect());
    screen->show();
    // Waits for the first page of the query really in use, which the account chips may have
    // narrowed. This cannot succeed while /messages is held back.
    EXPECT_TRUE(spinUntil([&] { return value(screen->effectiveQuery()).hasValue(); }));
    // Waiting for a quiet network would fail while the test holds an answer, hence the switch.
    if (settled) settle();
    return screen;
  }
  // Resizes window and screen together, then lets the header and the bar adapt before the test
  // looks at them.
  void resize(QSize size) {
    window->resize(size);
    screen->setGeometry(window->rect());
    settle();
  }
  void settle() {
    EXPECT_TRUE(network->settle());
    // Two turns, so that work queued during the first one is done as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  MessageListView* list() { return screen->listView(); }
  // In the viewport's coordinates, and therefore only for events sent to list()->viewport().
  QPoint at(const QString& message) { return list()->rowRect(message).center(); }
  // A row that is not shown has an empty rectangle, and a click at its centre would land somewhere
  // else; the check reports that instead. Fatal assertions need a function returning void, as this
  // one does.
  void click(const QString& message, Qt::KeyboardModifiers mods = {}) {
    ASSERT_FALSE(list()->rowRect(message).isEmpty()) << message.toStdString() << " not shown";
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, mods, at(message));
    QCoreApplication::processEvents();
  }
  // Read from the provider, not from the screen, so it also shows ids that the list has not
  // loaded.
  QStringList selection() { return scope().read(selectionProvider); }
  QString location() { return scope().read(routerProvider)->location().toString(); }
  // Right-clicks a row and answers the menu it opened.
  QMenu* menuOf(const QString& message) {
    // The menu opens on a later turn, so it is then looked for among the window's children until
    // one is visible.
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, at(message));
    QMenu* menu = nullptr;  // the one open now: a closed one goes on a later turn
    EXPECT_TRUE(spinUntil([&] {
      for (QMenu* m : window->findChildren<QMenu*>(u"messageContextMenu"_s))
        if (m->isVisible()) menu = m;
      return menu != nullptr;
    })) << "no menu";
    return menu;
  }
  // Clicks where the entry is drawn, as a user would, instead of triggering the action. It returns
  // right after the first match, since the click may close or change the menu being looped over.
  void choose(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        settle();
        return;
      }
    ADD_FAILURE() << "no entry " << text.toStdString();
  }
  // The texts the empty or welcome view shows, in order.
  QStringList placeholderTexts() {
    // Stays empty while the list has rows and no placeholder, so callers can wait for it to fill.
    QStringList out;
    if (QWidget* p = list()->placeholder())
      for (const auto* label : p->findChildren<ui::TextLabel*>()) out << label->text();
    return out;
  }

  // A member so that a single test can add to it, as the Back test does with the list page.
  RoutePages pages;
  // Null whenever no screen is open; see TearDown() for why that matters.
  MessageListScreen* screen = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Header

TEST_F(ListScreenTest, TitleOfEveryView) {
  startSignedIn();
  // Titles do not always follow the view's name: junk reads "Spam" and trash "Recently deleted".
  const std::pair<MailView, QString> table[] = {
      {MailView::inbox, u"Inbox"_s},     {MailView::pinned, u"Pinned"_s},
      {MailView::flagged, u"Flagged"_s}, {MailView::unread, u"Unread"_s},
      {MailView::snoozed, u"Snoozed"_s}, {MailView::sent, u"Sent"_s},
      {MailView::drafts, u"Drafts"_s},   {MailView::archive, u"Archive"_s},
      {MailView::all, u"All mail"_s},    {MailView::junk, u"Spam"_s},
      {MailView::trash, u"Recently deleted"_s},
  };
  for (const auto& [view, title] : table) {
    SCOPED_TRACE(title.toStdString());
    // The title works from the scope and a query alone, so no screen has to be opened for the
    // eleven views.
    ListTitle shown(scope(), viewQuery(view));
    EXPECT_EQ(shown.text(), title);
    // A coloured dot belongs to tags and accounts; plain views have none.
    EXPECT_EQ(shown.dotColor(), std::nullopt);
  }
}

// Covers the time before the names are known as well as after, which is why both answers are held
// back.
TEST_F(ListScreenTest, TagAndAccountTitlesWaitForTheirNameThenLeadWithTheirColour) {
  // The angle brackets must come through unchanged: a tag's name is text and not markup.
  server.store().tags = Json::array({tagJson(u"t1"_s, u"Work <b>"_s, 0)});
  server.store().tags[0]["color"] = "#FF0000";
  server.store().accounts = Json::array({account("a1", 0, "Home", "#00FF00")});
  // Held before signing in, so that the requests cannot slip through first.
  auto tags = server.hold("GET", u"/tags"_s);
  auto accounts = server.hold("GET", u"/accounts"_s);
  startSignedIn();
  MessageQuery tagged = viewQuery(MailView::all);
  // A tag's list is the view of all mail narrowed by tagId, yet the title names the tag and not
  // "All mail".
  tagged.tagId = u"t1"_s;
  MessageQuery oneAccount;
  oneAccount.accountIds = {u"a1"_s};
  ListTitle tagTitle(scope(), tagged);
  ListTitle accountTitle(scope(), oneAccount);
  // Only once both requests are waiting at the server are the general words "Tag" and "Account"
  // proof that the name is still missing.
  ASSERT_TRUE(spinUntil([&] { return tags->held() == 1 && accounts->held() == 1; }));
  EXPECT_EQ(tagTitle.text(), u"Tag"_s);
  EXPECT_EQ(accountTitle.text(), u"Account"_s);
  EXPECT_EQ(tagTitle.dotColor(), std::nullopt);
  tags->release();
  accounts->release();
  ASSERT_TRUE(spinUntil([&] { return tagTitle.text() == u"Work <b>"_s; }));
  EXPECT_EQ(tagTitle.dotColor(), QColor(u"#FF0000"_s));
  ASSERT_TRUE(spinUntil([&] { return accountTitle.text() == u"Home"_s; }));
  EXPECT_EQ(accountTitle.dotColor(), QColor(u"#00FF00"_s));
}

TEST_F(ListScreenTest, RefreshIsAButtonOnWideLayoutsAndAMenuEntryOnNarrowOnes) {
  startWithInbox(3);
  // 500 px counts as narrow here and 1000 px as wide.
  open(kInbox, {500, 720});
  ListHeader* header = screen->header();
  // Asks about visibility relative to the screen, so the answer does not depend on whether the
  // window itself is showing.
  EXPECT_FALSE(header->refreshButton()->isVisibleTo(screen));
  EXPECT_EQ(entriesOf(header->moreMenu()), (QStringList{u"Select all"_s, u"Refresh"_s}));

  resize({1000, 720});
  // Refresh moves out of the menu when its button appears, and the keyboard shortcuts take its
  // place.
  EXPECT_TRUE(header->refreshButton()->isVisibleTo(screen));
  EXPECT_EQ(entriesOf(header->moreMenu()),
            (QStringList{u"Select all"_s, u"Keyboard shortcuts"_s}));

  // Opening the list has already caused requests, so the count is taken now and the click has to
  // add one.
  const int listings = requestsTo("GET", "/messages");
  QTest::mouseClick(header->refreshButton(), Qt::LeftButton);
  EXPECT_TRUE(waitForRequests("GET", "/messages", listings + 1));

  QTest::mouseClick(header->moreButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return header->moreMenu()->isVisible(); }));
  choose(header->moreMenu(), u"Keyboard shortcuts"_s);
  // The shortcuts open as an overlay inside the window and not as a new page.
  EXPECT_EQ(ui::openOverlays(window.get()).size(), 1u);
}

TEST_F(ListScreenTest, SelectAllOfTheMenuTakesTheLoadedMessagesAndIsOffForAnEmptyList) {
  startWithInbox(4);
  open();
  // "Select all" is the first entry on narrow and wide layouts alike.
  QAction* selectAll = screen->header()->moreMenu()->actions().first();
  EXPECT_TRUE(selectAll->isEnabled());
  selectAll->trigger();
  EXPECT_EQ(selection(), (QStringList{id(0), id(1), id(2), id(3)}));
  // The selection lives in the scope and would otherwise outlast this screen and show up in the
  // next.
  scope().notifier(selectionProvider)->clear();
  settle();

  delete screen;
  screen = nullptr;
  // None of the inbox messages is in the flagged view, so there is nothing to select and the entry
  // is off.
  open(viewQuery(MailView::flagged));
  EXPECT_FALSE(screen->header()->moreMenu()->actions().first()->isEnabled());
}

TEST_F(ListScreenTest, SearchGoesToTheSearchPageInPlaceOfTheList) {
  startWithInbox(2);
  open();
  // Gives the router a page to leave. With nothing to pop afterwards, the search has replaced that
  // page and was not pushed on top of it.
  scope().read(routerProvider)->go(u"/view/flagged"_s);
  QTest::mouseClick(screen->header()->searchButton(), Qt::LeftButton);
  EXPECT_EQ(location(), u"/search"_s);
  EXPECT_FALSE(scope().read(routerProvider)->canPop());
}

// Shares the trash query among the tests of this button.
class EmptyTrashButton : public ListScreenTest {
 protected:
  static inline const MessageQuery kTrash = viewQuery(MailView::trash);
};

// Follows the button from enabled, through the question and the request, to disabled, and then
// makes sure that another view lacks it.
TEST_F(EmptyTrashButton, OnlyInTheTrashAsksAndEmpties) {
  seedMessages(2, {{"location", "trash"}});
  startSignedIn();
  open(kTrash);
  QToolButton* button = screen->header()->emptyTrashButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(), u"Empty Recently deleted"_s);
  // The button depends on loaded data, so it may come on a moment after the screen opens.
  ASSERT_TRUE(spinUntil([&] { return button->isEnabled(); }));

  QTest::mouseClick(button, Qt::LeftButton);
  auto dialogs = ui::openOverlays(window.get());
  ASSERT_EQ(dialogs.size(), 1u);
  // Closes the dialog with the result that means yes; the request expected next is sent only after
  // that.
  dialogs[0].close(1);
  EXPECT_TRUE(waitForRequests("POST", "/messages/trash/empty", 1));
  // The list is empty before the counts are, so the button is waited for separately below.
  EXPECT_TRUE(spinUntil([&] { return shown(kTrash).isEmpty(); }));
  advance(300);  // the counts follow
  EXPECT_TRUE(spinUntil([&] { return !button->isEnabled(); }));

  delete screen;
  screen = nullptr;
  open(kInbox);
  // The inbox header has no such button at all; it is not merely hidden.
  EXPECT_EQ(screen->header()->emptyTrashButton(), nullptr);
}

// The counts alone must be enough: they say that the trash holds something while its first page is
// still on the way.
TEST_F(EmptyTrashButton, EnabledByTheCountsBeforeAnyPageHasLoaded) {
  seedMessages(2, {{"location", "trash"}});
  auto page = server.hold("GET", u"/messages"_s);
  startSignedIn();
  window->resize(1280, 720);
  // Built by hand because open() waits for the first page, which this test holds back.
  screen = new MessageListScreen(scope(), kTrash, window.get());
  screen->show();
  ASSERT_TRUE(spinUntil([&] { return page->held() == 1; }));
  EXPECT_FALSE(screen->header()->emptyTrashButton()->isEnabled());
  // The counts load only now, so the check before sees the button without counts and without a
  // page.
  keep(countsProvider);
  loaded(countsProvider);
  EXPECT_TRUE(spinUntil([&] { return screen->header()->emptyTrashButton()->isEnabled(); }));
  // Proves that no page arrived meanwhile and that the counts were what enabled the button.
  EXPECT_FALSE(value(kTrash).hasValue());
  page->release();
}

// ---------------------------------------------------------------------------------------------
// Selection bar

TEST(InlineCommandCount, WhatFitsBesideTitleAndButtonsFromTwoToEight) {
  // 387 and 388 mark the edge at which a third command fits. From there, 240 px further on at 628,
  // all eight do, which comes to 48 px for each of the five added. Narrower or wider bars stay at
  // two and eight.
  const std::pair<int, int> table[] = {{0, 2},   {300, 2}, {387, 2}, {388, 3},
                                       {400, 3}, {628, 8}, {700, 8}, {1200, 8}};
  for (const auto& [width, count] : table) EXPECT_EQ(inlineCommandCount(width), count) << width;
}

// Ctrl picks a single row and Shift extends from there, so clicks on 1 and 3 select 1, 2 and 3.
// The bar exists only while something is selected.
TEST_F(ListScreenTest, ClicksWithCtrlAndShiftSelectAndTheBarTakesTheHeadersPlace) {
  startWithInbox(6);
  open();
  click(id(1), Qt::ControlModifier);
  click(id(3), Qt::ShiftModifier);
  EXPECT_EQ(selection(), (QStringList{id(1), id(2), id(3)}));
  ASSERT_TRUE(spinUntil([&] { return screen->selectionBar() != nullptr; }));
  SelectionBar* bar = screen->selectionBar();
  EXPECT_TRUE(spinUntil([&] { return bar->title() == u"3 selected"_s; }));
  EXPECT_TRUE(bar->isVisibleTo(screen));
  EXPECT_FALSE(screen->header()->isVisibleTo(screen));
  EXPECT_EQ(bar->clearButton()->toolTip(), u"Clear selection"_s);
  EXPECT_EQ(bar->moreButton()->toolTip(), u"More actions"_s);
  // Reads one pixel near the top edge, halfway across, where the bar's background is expected to
  // show. It tells the bar from the header by colour.
  const QImage drawn = bar->grab().toImage();
  EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 1), ui::activeTheme().colors.secondaryContainer);

  // All commands in their order of importance for unread inbox messages. The bar takes as many
  // from the front as fit, and the menu gets the rest.
  const QStringList all = {u"Archive"_s, u"Delete"_s,  u"Mark as read"_s, u"Flag"_s,
                           u"Pin"_s,     u"Tags\u2026"_s, u"Snooze\u2026"_s, u"Mark as spam"_s};
  const std::pair<int, int> widths[] = {{300, 2}, {400, 3}, {700, 8}, {1200, 8}};
  for (const auto& [width, inlined] : widths) {
    SCOPED_TRACE(width);
    resize({width, 720});
    EXPECT_EQ(bar->width(), width);
    EXPECT_EQ(tooltipsOf(bar->inlineButtons()), all.mid(0, inlined));
    // At 400 three commands are buttons and the other five open the menu, followed by the divider.
    // At 700 nothing is left over, so the divider goes too and only the two selection entries
    // remain.
    QStringList menu = all.mid(inlined);
    if (!menu.isEmpty()) menu << u"|"_s;
    menu << u"Select all"_s << u"Clear selection"_s;
    EXPECT_EQ(entriesOf(bar->moreMenu()), menu);
  }
}

TEST_F(ListScreenTest, CountIsAnnouncedWheneverItChanges) {
  startWithInbox(4);
  open();
  QStringList heard;
  // The observer is global and writes into a local list, so it has to be removed before that list
  // is gone.
  ui::setAnnouncementObserver([&](QWidget* w) { heard << w->accessibleName(); });
  // A guard does this on every way out, including the early return of a failed ASSERT.
  const auto done = qScopeGuard([] { ui::setAnnouncementObserver({}); });
  click(id(0), Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return heard.contains(u"1 selected"_s); }));
  // The second click changes the count of a bar that is already there, so a change is announced
  // and not just its appearance.
  click(id(1), Qt::ControlModifier);
  EXPECT_TRUE(spinUntil([&] { return heard.contains(u"2 selected"_s); }));
}

TEST_F(ListScreenTest, ArchiveFromTheBarMovesTheRowsAwayAndUndoBringsThemBack) {
  startWithInbox(5);
  open();
  // Ctrl adds rows one at a time and so leaves gaps: 1 and 3 stay behind in the inbox.
  for (int i : {0, 2, 4}) click(id(i), Qt::ControlModifier);
  // The bar can be there before its commands, so the test waits for the buttons before taking the
  // first.
  ASSERT_TRUE(spinUntil([&] {
    return screen->selectionBar() && !screen->selectionBar()->inlineButtons().isEmpty();
  }));
  QToolButton* archive = screen->selectionBar()->inlineButtons().first();
  ASSERT_EQ(archive->toolTip(), u"Archive"_s);
  QTest::mouseClick(archive, Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return shown(kInbox) == QStringList{id(1), id(3)}; }));
  settle();
  // Three messages go out in one action and not in three, with their ids in list order. The check
  // on the size also guards the index below.
  ASSERT_EQ(sentActions().size(), 1);
  EXPECT_EQ(sentActions()[0].first, u"archive"_s);
  EXPECT_EQ(sentActions()[0].second, (QStringList{id(0), id(2), id(4)}));
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_TRUE(spinUntil([&] { return screen->header()->isVisibleTo(screen); }));
  // Leaves out the first letter so that the text matches whichever case it is written in.
  EXPECT_TRUE(snackText().contains(u"rchived"_s)) << snackText().toStdString();

  // Undo is a new action sent to the server: the archive is answered by moveToInbox.
  pressSnackAction();
  EXPECT_TRUE(spinUntil([&] { return shown(kInbox).size() == 5; }));
  settle();
  ASSERT_EQ(sentActions().size(), 2);
  EXPECT_EQ(sentActions()[1].first, u"moveToInbox"_s);
}

TEST_F(ListScreenTest, SelectAllOfTheBarIsOffOnceEveryLoadedMessageIsSelected) {
  startWithInbox(3);
  open();
  click(id(0), Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return screen->selectionBar() != nullptr; }));
  SelectionBar* bar = screen->selectionBar();
  QAction* selectAll = nullptr;
  // Searched by text because the commands that did not fit come before it in the menu.
  for (QAction* a : bar->moreMenu()->actions())
    if (a->text() == u"Select all"_s) selectAll = a;
  ASSERT_NE(selectAll, nullptr);
  EXPECT_TRUE(selectAll->isEnabled());
  selectAll->trigger();
  EXPECT_EQ(selection(), (QStringList{id(0), id(1), id(2)}));
  // Looks the entry up afresh on each try instead of relying on the pointer from above, as the
  // menu may have been filled anew. Title and entry must agree at the same moment.
  EXPECT_TRUE(spinUntil([&] {
    for (QAction* a : bar->moreMenu()->actions())
      if (a->text() == u"Select all"_s) return !a->isEnabled() && bar->title() == u"3 selected"_s;
    return false;
  }));
}

// The count comes from the selection, while the commands depend on the messages themselves. Ids
// that the list does not know therefore give a title and no buttons.
TEST_F(ListScreenTest, SelectionOfMessagesNotLoadedShowsItsCountButNoCommands) {
  startWithInbox(2);
  open();
  scope().notifier(selectionProvider)->selectAll({u"elsewhere1"_s, u"elsewhere2"_s});
  ASSERT_TRUE(spinUntil([&] { return screen->selectionBar() != nullptr; }));
  SelectionBar* bar = screen->selectionBar();
  EXPECT_TRUE(spinUntil([&] { return bar->title() == u"2 selected"_s; }));
  EXPECT_TRUE(bar->inlineButtons().isEmpty());
  EXPECT_EQ(entriesOf(bar->moreMenu()), (QStringList{u"Select all"_s, u"Clear selection"_s}));
}

TEST_F(ListScreenTest, ClearSelectionAndEscapeEndSelectionMode) {
  startWithInbox(3);
  open();
  click(id(0), Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return screen->selectionBar() != nullptr; }));
  // Covers the button; Escape on the list further down is the second way out.
  QTest::mouseClick(screen->selectionBar()->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(selection().isEmpty());
  // The bar is removed and not only hidden, so a pointer to it must not be kept beyond this point.
  EXPECT_TRUE(spinUntil([&] { return screen->selectionBar() == nullptr; }));
  EXPECT_TRUE(screen->header()->isVisibleTo(screen));

  click(id(1), Qt::ControlModifier);
  ASSERT_FALSE(selection().isEmpty());
  QTest::keyClick(list(), Qt::Key_Escape);
  EXPECT_TRUE(selection().isEmpty());
}

TEST_F(ListScreenTest, BackClearsASelectionInsteadOfLeaving) {
  // This test needs the router to build the list itself, since Back is decided between the router
  // and its top page.
  pages.list = [](state::Scope& s, const nav::RouteState&, const MessageQuery& query) {
    return new MessageListScreen(s, query);
  };
  // Set again because the override from SetUp() copied pages before the list page was added.
  extraOverrides = {
      routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages))};
  startWithInbox(3);
  auto* stack = new QStackedWidget(window.get());
  stack->setGeometry(window->rect());
  stack->show();
  // The stack has to be attached before the first navigation, so that the router has somewhere to
  // show its pages.
  auto router = scope().read(routerProvider);
  router->attach(stack);
  router->go(u"/view/inbox"_s);
  auto* routed = qobject_cast<MessageListScreen*>(router->topPage());
  ASSERT_NE(routed, nullptr) << "the list route shows no list screen";
  EXPECT_EQ(routed->query(), kInbox);
  // The push has a result that comes when the page closes; nobody waits for it here.
  router->push(u"/settings"_s).detach();
  ASSERT_TRUE(router->canPop());

  // Selected while the settings cover the list, so the selection is already there when the list
  // comes back.
  scope().notifier(selectionProvider)->selectAll({id(0)});
  router->pop();  // back on the list, with a selection
  // The same object as before: the list stayed alive beneath the settings.
  ASSERT_EQ(router->topPage(), routed);
  // False means that nothing was popped. Back was used up by clearing the selection, and the
  // location stays the same.
  EXPECT_FALSE(router->maybePop());
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_EQ(location(), u"/view/inbox"_s);

  // Without a selection Back leaves as ever: here nothing is below, so it stays.
  EXPECT_FALSE(router->maybePop());
  router->go(u"/view/trash"_s);
  auto* trash = qobject_cast<MessageListScreen*>(router->topPage());
  ASSERT_NE(trash, nullptr);
  EXPECT_EQ(trash->query().view, MailView::trash);
  // The routed pages sit in this stack and use the scope, so they are removed before the fixture
  // tears down.
  delete stack;
}

// ---------------------------------------------------------------------------------------------
// Row menu

TEST(ContextMenuEntries, DividersBetweenGroups) {
  using C = MailCommand;
  // Commands arrive in one flat list, and an entry without a command is the divider. Dividers
  // stand only between groups: none comes first or last, and an empty list gives none.
  const auto entries =
      contextMenuEntries({C::open, C::reply, C::markRead, C::flag, C::archive, C::select});
  const QList<ContextMenuEntry> expected = {{C::open},    {C::reply}, {}, {C::markRead},
                                            {C::flag},    {},         {C::archive},
                                            {},           {C::select}};
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(contextMenuEntries({}).isEmpty());
}

// A message in one place and the menu its row must open.
struct MenuCase {
  // Serves as the message's id too, which is how its row is found again.
  const char* name;
  // The fields that differ from the fixture's usual message.
  Json message;
  QStringList entries;
};

TEST_F(ListScreenTest, RowMenuOffersItsGroupsWithDividersForInboxTrashAndDrafts) {
  // The trash offers neither reply nor flag, pin, tags or snooze. Drafts cannot be answered,
  // archived or snoozed. The draft is stored as read, so its menu says "Mark as unread" where the
  // others say "Mark as read".
  const MenuCase cases[] = {
      {"inbox",
       {{"location", "inbox"}},
       {u"Open"_s, u"Reply"_s, u"Reply all"_s, u"Forward"_s, u"|"_s, u"Mark as read"_s,
        u"Flag"_s, u"Pin"_s, u"Tags\u2026"_s, u"Snooze\u2026"_s, u"|"_s, u"Archive"_s,
        u"Mark as spam"_s, u"Delete"_s, u"|"_s, u"Select"_s}},
      {"trash",
       {{"location", "trash"}},
       {u"Open"_s, u"|"_s, u"Restore"_s, u"Delete forever"_s, u"|"_s, u"Mark as read"_s, u"|"_s,
        u"Select"_s}},
      {"drafts",
       {{"location", "drafts"}, {"isRead", true}},
       {u"Open"_s, u"|"_s, u"Mark as unread"_s, u"Flag"_s, u"Pin"_s, u"Tags\u2026"_s, u"|"_s,
        u"Delete"_s, u"|"_s, u"Select"_s}},
  };
  seedMessages(0);
  for (const MenuCase& c : cases)
    server.store().messages.push_back(messageAt(QString::fromLatin1(c.name), 1, c.message));
  startSignedIn();
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The view is taken from the message's own location, so each case opens the list that contains
    // its row.
    const Location where = enumFromJson<Location>(c.message["location"]);
    const MailView view = where == Location::trash    ? MailView::trash
                          : where == Location::drafts ? MailView::drafts
                                                      : MailView::inbox;
    delete screen;
    screen = nullptr;
    open(viewQuery(view));
    ASSERT_TRUE(spinUntil([&] { return !list()->rowRect(QString::fromLatin1(c.name)).isEmpty(); }));
    QMenu* menu = menuOf(QString::fromLatin1(c.name));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entriesOf(menu), c.entries);
    // Closed before the next case, because menuOf() takes whichever menu is visible.
    menu->hide();
    settle();
  }
}

TEST_F(ListScreenTest, RestoreFromATrashRowsMenuReachesTheServer) {
  seedMessages(2, {{"location", "trash"}});
  startSignedIn();
  open(viewQuery(MailView::trash));
  // Picks the second row, so the check below also shows that the action hit the row clicked and
  // left the other one alone.
  choose(menuOf(id(1)), u"Restore"_s);
  EXPECT_TRUE(spinUntil([&] { return sentActions().size() == 1; }));
  EXPECT_EQ(sentActions()[0].first, u"restore"_s);
  EXPECT_EQ(sentActions()[0].second, QStringList{id(1)});
  EXPECT_TRUE(spinUntil([&] { return shown(viewQuery(MailView::trash)) == QStringList{id(0)}; }));
}

TEST_F(ListScreenTest, SelectInARowsMenuStartsSelectionModeAndDismissingDoesNothing) {
  startWithInbox(3);
  open();
  QMenu* menu = menuOf(id(1));
  ASSERT_NE(menu, nullptr);
  // Escape must leave no trace: no selection, no request and no opened message.
  QTest::keyClick(menu, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_TRUE(sentActions().isEmpty());
  EXPECT_EQ(openMessage(), std::nullopt);

  // Opens a new menu, since the first one was dismissed.
  choose(menuOf(id(1)), u"Select"_s);
  EXPECT_EQ(selection(), QStringList{id(1)});
  EXPECT_TRUE(spinUntil([&] { return screen->selectionBar() != nullptr; }));
}

// ---------------------------------------------------------------------------------------------
// Strips and empty texts

TEST_F(ListScreenTest, StripsInTheirOrderAboveTheRowsBelowTheConnectionBanner) {
  // Two kinds of trouble, an error with a text and an account that has to sign in again; both must
  // count as issues.
  server.store().accounts = Json::array({
      account("a1", 0, "Work", "#1E88E5", "error", "Authentication failed"),
      account("a2", 1, "Home", "#43A047", "reauth_required"),
  });
  seedMessages(3, {{"accountId", "a1"}});
  startSignedIn();
  // Accounts are loaded before the screen is opened, so the issues banner has something to show
  // from the moment it is created.
  keep(accountsProvider);
  loaded(accountsProvider);
  // A strip with something to say as it is made must not show as a window of its own.
  struct WindowWatch : QObject {
    int windows = 0;
    // A widget without a parent is a window. Showing the banner before it has been placed in the
    // list would therefore open it on its own for a moment, and this counts such moments.
    // Returning false lets every event go on as usual.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() &&
          o->inherits("qp::AccountIssuesBanner"))
        ++windows;
      return false;
    }
  } watch;
  // Installed on the application before the screen exists, because the moment of interest lies
  // within its construction. It is removed right after, as it is a local object.
  qApp->installEventFilter(&watch);
  open();
  qApp->removeEventFilter(&watch);
  EXPECT_EQ(watch.windows, 0);
  const QList<QWidget*> strips = screen->banners();
  ASSERT_EQ(strips.size(), 2);
  auto* chips = qobject_cast<AccountFilterChips*>(strips[0]);
  auto* issues = qobject_cast<AccountIssuesBanner*>(strips[1]);
  ASSERT_NE(chips, nullptr);
  ASSERT_NE(issues, nullptr);
  // Both strips fill from provider data, so their positions are compared only once they have their
  // content.
  ASSERT_TRUE(spinUntil([&] { return issues->issues().size() == 2 && chips->isVisible(); }));
  settle();
  // In the list's own coordinates: the strips scroll with the rows.
  const auto inList = [&](QWidget* w) {
    // mapTo() needs the viewport to be an ancestor of the strip, which holds because the strips
    // scroll inside the list.
    return QRect(w->mapTo(list()->viewport(), QPoint(0, 0)), w->size());
  };
  // Chips first, then the issues, then the first row.
  EXPECT_LT(inList(chips).bottom(), inList(issues).top());
  EXPECT_LE(inList(issues).bottom(), list()->rowRect(id(0)).top());
  EXPECT_GT(inList(issues).left(), 0);  // boxed, clear of the edges
  // Header, then the connection banner, then the list.
  EXPECT_LE(screen->header()->geometry().bottom(), screen->connectionBanner()->geometry().top());
  EXPECT_LE(screen->connectionBanner()->geometry().bottom(), list()->geometry().top());

  // A query and the class names of the strips expected above its rows, in order.
  struct Case {
    MessageQuery query;
    QStringList kinds;
  };
  MessageQuery accountInbox;
  accountInbox.accountIds = {u"a2"_s};
  MessageQuery tagged = viewQuery(MailView::all);
  tagged.tagId = u"t1"_s;
  // The chips belong to the unified inbox, so the inbox of one account has only the issues. The
  // trash has its own banner; flagged and tagged lists have none.
  const Case cases[] = {
      {accountInbox, {u"qp::AccountIssuesBanner"_s}},
      {viewQuery(MailView::trash), {u"qp::TrashBanner"_s}},
      {viewQuery(MailView::flagged), {}},
      {tagged, {}},
  };
  for (const Case& c : cases) {
    delete screen;
    screen = nullptr;
    open(c.query);
    QStringList kinds;
    for (QWidget* w : screen->banners()) kinds << QString::fromLatin1(w->metaObject()->className());
    EXPECT_EQ(kinds, c.kinds);
  }
  // The one account's issues alone on its inbox.
  delete screen;
  screen = nullptr;
  open(accountInbox);
  auto* own = qobject_cast<AccountIssuesBanner*>(screen->banners().first());
  ASSERT_TRUE(spinUntil([&] { return own->issues().size() == 1; }));
  // The error of "a1" is left out, although the banner above the unified inbox lists it.
  EXPECT_EQ(own->issues()[0].accountId, u"a2"_s);
}

// Above the trash list, narrow and wide: the icon, then the paragraph beside it from its first
// line on, in a box no taller than the paragraph and its padding.
TEST_F(ListScreenTest, TrashBannerHasItsIconAndParagraphInOneRow) {
  startSignedIn();
  // The theme works through the application's style sheet, which would carry over into later
  // tests; the guard below clears it.
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  look.setMode(ui::ThemeMode::Light);
  window->setAutoFillBackground(true);
  for (const QSize size : {QSize(420, 700), QSize(1000, 700)}) {
    delete screen;
    screen = nullptr;
    open(viewQuery(MailView::trash), size);
    auto* banner = screen->findChild<TrashBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    // Records text and pixmaps with their positions, so the layout can be checked in numbers and
    // not by comparing images.
    test::PaintRecorder recorder(banner->size());
    static_cast<QWidget*>(banner)->render(&recorder);  // the banner's own render() builds it
    // The only pixmap in the banner is the icon, which makes the first one safe to take as such.
    ASSERT_EQ(recorder.pixmaps().size(), 1);
    const QRectF icon = recorder.pixmaps().first();
    const auto lines = recorder.lines();
    ASSERT_FALSE(lines.isEmpty());
    // The measures come from the paragraph's own font, because the recorder gives baselines and
    // not the height of a line.
    const QFontMetricsF metrics(banner->paragraph()->font());
    const auto& first = lines.first();
    EXPECT_LE(icon.right(), first.baseline.x()) << size.width();
    const qreal top = first.baseline.y() - metrics.ascent();
    const qreal bottom = first.baseline.y() + metrics.descent();
    // The icon's centre lies between the top and bottom of the first line, however many lines the
    // narrow width produces.
    EXPECT_GE(icon.center().y(), top) << size.width();
    EXPECT_LE(icon.center().y(), bottom) << size.width();
    // The paragraph's last line ends the box, 10 px of padding below it.
    EXPECT_NEAR(banner->height() - (lines.last().baseline.y() + metrics.descent()), 10, 3)
        << size.width();
    writeScreenshot(window.get(), u"trash-banner-in-list-"_s +
                                      (size.width() < 700 ? u"narrow"_s : u"wide"_s));
  }
}

TEST_F(ListScreenTest, ConnectionBannerPushesTheListDownAfterTwoSecondsOffline) {
  startWithInbox(3);
  open();
  ConnectionBanner* banner = screen->connectionBanner();
  // Taken while connected and without a banner; the later positions are measured against it.
  const int listTop = list()->geometry().top();
  auto client = scope().read(eventsClientProvider);
  // Refusing comes before dropping the stream, or the client could connect again at once.
  events->refuseUpgrades(503);
  events->dropStream();
  const auto offline = [&] {
    return client->connectionState() == EventsConnectionState::Disconnected;
  };
  ASSERT_TRUE(spinUntil(offline));
  // Each refused attempt starts the 2 seconds again; the pause after the second is long enough.
  for (int pause : {1000, 2000}) {
    // The count is taken before the clock moves on, so exactly one new attempt is expected in each
    // pause, the first after 1 second and the next after 2.
    const int attempts = events->upgradeAttempts();
    advance(pause);
    ASSERT_TRUE(spinUntil([&] { return events->upgradeAttempts() == attempts + 1 && offline(); }));
  }
  // One millisecond short of the two seconds, then that millisecond: the banner must appear
  // exactly at the limit.
  advance(1999);
  EXPECT_EQ(banner->shownState(), std::nullopt);
  advance(1);
  EXPECT_EQ(banner->shownState(), EventsConnectionState::Disconnected);
  auto* growing = banner->findChild<QVariantAnimation*>();
  ASSERT_NE(growing, nullptr);
  // The list moves down as the banner grows, so the positions are compared only after the
  // animation has stopped.
  ASSERT_TRUE(spinUntil([&] {
    return growing->state() == QAbstractAnimation::Stopped && banner->height() > 0 &&
           list()->geometry().top() == listTop + banner->height();
  }));

  // Zero lets the server accept connections again, so the retry button can succeed.
  events->refuseUpgrades(0);
  QTest::mouseClick(banner->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil(
      [&] { return client->connectionState() == EventsConnectionState::Connected; }));
  // The state is cleared as soon as the connection stands, while the list takes until the end of
  // the animation to return.
  EXPECT_EQ(banner->shownState(), std::nullopt);
  EXPECT_TRUE(spinUntil([&] { return list()->geometry().top() == listTop; }));
}

TEST_F(ListScreenTest, ChipsNarrowTheUnifiedInboxAndTheRequestNamesOnlyThoseAccounts) {
  server.store().accounts = Json::array({account("a1", 0, "Work", "#1E88E5"),
                                         account("a2", 1, "Home", "#43A047"),
                                         account("a3", 2, "Club", "#E53935")});
  // i % 3 + 1 deals six messages out to three accounts, two each. Work and Club together therefore
  // leave four.
  for (int i = 0; i < 6; ++i)
    server.store().messages.push_back(
        messageAt(id(i), i, {{"accountId", "a" + std::to_string(i % 3 + 1)}}));
  startSignedIn();
  keep(accountsProvider);
  loaded(accountsProvider);
  open();
  auto* chips = qobject_cast<AccountFilterChips*>(screen->banners().first());
  ASSERT_NE(chips, nullptr);
  // Four chips for three accounts: the one at index 0 is not an account's, so Work is 1 and Club
  // is 3.
  ASSERT_TRUE(spinUntil([&] { return chips->chips().size() == 4; }));
  QTest::mouseClick(chips->chips()[1], Qt::LeftButton);  // Work
  // Waits for the first choice to take effect before the second click adds to it.
  ASSERT_TRUE(spinUntil([&] { return !screen->effectiveQuery().accountIds.isEmpty(); }));
  QTest::mouseClick(chips->chips()[3], Qt::LeftButton);  // Club
  ASSERT_TRUE(spinUntil([&] { return screen->effectiveQuery().accountIds.size() == 2; }));
  EXPECT_TRUE(list()->isVisible());
  EXPECT_TRUE(screen->header()->isVisible());
  EXPECT_TRUE(spinUntil([&] { return list()->listModel()->messageCount() == 4; }));
  settle();
  // Earlier requests were for the whole inbox and for Work alone; the last one carries both chosen
  // accounts.
  const auto listings = server.requestsTo("GET", u"/messages"_s);
  ASSERT_FALSE(listings.isEmpty());
  QString accounts;
  for (const auto& [key, v] : listings.last().queryItems())
    if (key == u"accountIds"_s) accounts = v;
  EXPECT_EQ(accounts, u"a1,a3"_s);
  EXPECT_EQ(list()->query(), screen->effectiveQuery());
  // The chips stayed where they were: the same strip sits above the new list.
  EXPECT_EQ(screen->banners().first(), chips);
  // Changing the query must not rebuild the strips, as the chips would then lose their place under
  // the mouse.
  EXPECT_EQ(chips->parentWidget(), list()->viewport());
}

TEST_F(ListScreenTest, WelcomeWithAddAccountOnceTheAccountListIsKnownToBeEmpty) {
  // Held so that the test can look at the time when it is not yet known whether there are any
  // accounts.
  auto accounts = server.hold("GET", u"/accounts"_s);
  startSignedIn();
  // Opened without waiting for quiet, since the accounts request stays open until released below.
  open(kInbox, {1280, 720}, false);
  ASSERT_TRUE(spinUntil([&] { return accounts->held() == 1 && !placeholderTexts().isEmpty(); }));
  // An empty inbox alone is no reason to welcome anyone: the list shows another text until the
  // server has confirmed that there are no accounts.
  EXPECT_FALSE(placeholderTexts().contains(u"Welcome to Quillpost"_s));
  EXPECT_EQ(list()->findChild<QPushButton*>(u"addAccount"_s), nullptr);

  accounts->release();
  ASSERT_TRUE(spinUntil([&] { return placeholderTexts().contains(u"Welcome to Quillpost"_s); }))
      << placeholderTexts().join(u" / "_s).toStdString();
  EXPECT_TRUE(list()->isVisible());  // at once, not a frame later
  EXPECT_TRUE(screen->header()->isVisible());
  EXPECT_TRUE(placeholderTexts().contains(
      u"Add your Gmail, Outlook or any IMAP account to see all your mail in one calm inbox."_s));
  auto* add = list()->placeholder()->findChild<QPushButton*>(u"addAccount"_s);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), u"Add account"_s);
  {
    // The theme is needed for the picture only; the guard resets the style sheet at the end of
    // this block.
    ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    look.setMode(ui::ThemeMode::Light);
    window->setAutoFillBackground(true);
    settle();
    writeScreenshot(window.get(), u"list-screen-welcome"_s);
  }
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(location(), u"/settings/accounts/add"_s);
  // The page was pushed, so Back leads from adding an account to the list again.
  EXPECT_TRUE(scope().read(routerProvider)->canPop());
}

TEST_F(ListScreenTest, OtherListsShowTheirOwnEmptyText) {
  startSignedIn();
  // The account list is known to be empty here too, so the missing welcome is due to the view and
  // not to missing data.
  keep(accountsProvider);
  loaded(accountsProvider);
  open(viewQuery(MailView::flagged));
  EXPECT_TRUE(spinUntil([&] { return !placeholderTexts().isEmpty(); }));
  EXPECT_FALSE(placeholderTexts().contains(u"Welcome to Quillpost"_s));
  // Compared with emptyListText() itself, so the wording can change without touching this test.
  EXPECT_EQ(placeholderTexts().first(), emptyListText(viewQuery(MailView::flagged)).title);
}

// ---------------------------------------------------------------------------------------------
// Pictures

TEST_F(ListScreenTest, Pictures) {
  server.store().accounts = Json::array({
      account("a1", 0, "Work", "#1E88E5", "error", "Authentication failed"),
      account("a2", 1, "Home", "#43A047"),
  });
  // Even numbers go to "a1" and odd ones to "a2"; 0 and 1 are pinned, and 0 to 3 are unread. The
  // pictures thus show both accent colours and both read states.
  for (int i = 0; i < 8; ++i)
    server.store().messages.push_back(messageAt(
        id(i), i * 40,
        {{"accountId", i % 2 ? "a2" : "a1"}, {"isPinned", i < 2}, {"isRead", i > 3},
         {"subject", "Quarterly planning, part " + std::to_string(i + 1)}}));
  // One purge time far in the future and two long past, so the trash picture has both kinds of
  // row.
  for (int i = 0; i < 3; ++i)
    server.store().messages.push_back(
        messageAt(u"t%1"_s.arg(i), i * 90, {{"location", "trash"},
                                             {"purgeAt", i == 0 ? "2099-01-01T00:00:00.000Z"
                                                                : "2000-01-01T00:00:00.000Z"}}));
  startSignedIn();
  keep(accountsProvider);
  loaded(accountsProvider);
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // Runs on every way out and puts back the light mode before clearing the style sheet, so a
  // failure in the dark round does not colour other tests.
  const auto plain = qScopeGuard([&] {
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  });
  // Each theme gives five pictures: inbox and selection at two widths, and the trash at one.
  for (const bool dark : {false, true}) {
    look.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    const QString theme = dark ? u"dark"_s : u"light"_s;
    window->setAutoFillBackground(true);
    for (const QSize size : {QSize(420, 760), QSize(1000, 700)}) {
      const QString width = size.width() < 700 ? u"narrow"_s : u"wide"_s;
      delete screen;
      screen = nullptr;
      open(kInbox, size);
      writeScreenshot(window.get(), u"list-screen-inbox-"_s + width + u"-"_s + theme);
      click(id(2), Qt::ControlModifier);
      click(id(4), Qt::ControlModifier);
      ASSERT_TRUE(spinUntil([&] { return screen->selectionBar() != nullptr; }));
      // The bar has replaced the header by now; settling lets its commands arrive before the
      // picture is taken.
      settle();
      writeScreenshot(window.get(), u"list-screen-selection-"_s + width + u"-"_s + theme);
      // The next screen would otherwise open with these two messages still selected, because the
      // selection belongs to the scope.
      scope().notifier(selectionProvider)->clear();
      settle();
    }
    delete screen;
    screen = nullptr;
    open(viewQuery(MailView::trash), {1000, 700});
    writeScreenshot(window.get(), u"list-screen-trash-"_s + theme);
  }
}

}  // namespace
}  // namespace qp::test
