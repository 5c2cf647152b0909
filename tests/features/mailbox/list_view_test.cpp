// The list view against the fake server: paging, the fill check, the footer, taps with
// modifiers, the hover bar, long presses, revealing the open message and swipes.

#include "core/providers/accounts_controller.h"
#include "core/providers/local_state.h"
#include "core/providers/tags_controller.h"
#include "core/theme/breakpoints.h"
#include "core/theme/colors.h"
#include "core/theme/quillpost_theme.h"
#include "features/mailbox/list_accessible.h"
#include "features/mailbox/list_swipe.h"
#include "features/mailbox/list_view.h"
#include "features/mailbox/pickers.h"
#include "core/widgets/components.h"
#include "helpers/screenshot.h"
#include "mailbox_fixture.h"
#include "platform/ui/theme.h"
#include "platform/ui/theme_controller.h"
#include "test_server.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Drives a MessageListView inside the fixture's window against a fake server and checks what it
// requests, selects, opens, paints and tells a screen reader. A test usually seeds the store,
// signs in, builds the view through show(), then acts with synthetic mouse events, provider writes
// or pushed server events. Results are read back from the providers, the recorded requests and
// actions, and the view itself. Answers that are scripted or held must be registered before the
// request they are meant for, and store contents before the load that reads them. settle() and
// spinUntil() wait for answers and queued work, while advance() gets past timed behaviour such as
// long presses, slides and flicks.
class ListView : public MailboxFixture {
 protected:
  // The view goes first because it was built on the fixture's scope and is a child of its window;
  // deleting it takes it out of the window's children, so it is not deleted twice. A test that
  // built no view deletes null, which is harmless. The pointer keeps its old value, so a test that
  // calls this itself has to build a new view before the next teardown.
  void TearDown() override {
    delete view;
    MailboxFixture::TearDown();
  }

  // Returns only after rows have arrived and follow-up loads have settled, so request counts read
  // afterwards include pages the view fetched to fill the window. A list that is meant to stay
  // empty, loading or failed cannot come through here, as the wait for a first message would fail;
  // such tests construct the view by hand.
  MessageListView* show(const MessageQuery& query = kInbox, QSize size = {1280, 720}) {
    window->resize(size);
    view = new MessageListView(scope(), query, emptyListText(query), {}, nullptr, window.get());
    view->setGeometry(window->rect());
    view->show();
    EXPECT_TRUE(spinUntil([&] { return view->listModel()->messageCount() > 0; }));
    settle();
    return view;
  }
  // Lets queued work and answers in flight run.
  void settle() {
    EXPECT_TRUE(network->settle());
    // Runs after the network has settled, so that events queued by the last answers are delivered
    // before the test goes on.
    QCoreApplication::processEvents();
  }
  // The point is in viewport coordinates, as the mouse helpers need. A non-zero dx moves it off
  // the row's centre, which lets a test tell "where the pointer was" from "the middle of the row".
  QPoint at(const QString& message, int dx = 0) {
    const QRect r = view->rowRect(message);
    return {r.left() + r.width() / 2 + dx, r.center().y()};
  }
  void click(const QString& message, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, at(message));
  }
  // The order is the one in which ids were added, and the tests compare it as such.
  QStringList selection() { return scope().read(selectionProvider); }
  // A running total for the test, so a check needs either the full expected count or a value taken
  // before the step under test.
  int listings() { return requestsTo("GET", "/messages"); }
  void scrollToBottom() { view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum()); }

  MessageListView* view = nullptr;
};

TEST_F(ListView, ScrollEventsDuringOneLoadStartOnePageLoad) {
  seedMessages(200);
  startSignedIn();
  show();
  // The first page of 50 is taller than this window, so filling it took no second request. The
  // counts below rest on that.
  ASSERT_EQ(listings(), 1);
  // Holding the answer keeps the second page in flight during all the scrolling, which is when a
  // duplicate request could start.
  auto gate = server.hold("GET", u"/messages"_s);
  for (int i = 0; i < 20; ++i) {
    scrollToBottom();
    // Odd rounds step 10 px up, so the next round's scrollToBottom() is a real change. QScrollBar
    // emits valueChanged only for a new value; without the step, nearly all rounds would send the
    // view nothing.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 10 * (i % 2));
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  // The wait above ends at the first held request; one more round of events gives a second one the
  // chance to show up.
  QCoreApplication::processEvents();
  EXPECT_EQ(gate->held(), 1);
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->messageCount() == 100; }));
  // One request for the first 50 rows and one for the next 50, whatever the number of scroll
  // events.
  EXPECT_EQ(listings(), 2);
}

TEST_F(ListView, FarFromTheEndNoPageLoads) {
  seedMessages(200);
  startSignedIn();
  show();
  view->verticalScrollBar()->setValue(100);
  settle();
  EXPECT_EQ(listings(), 1);
  // Guards the premise: at 100 px the end must be further away than the load-ahead distance, or
  // the missing request would prove nothing. Shorter rows or a smaller page would show up here.
  EXPECT_GT(view->verticalScrollBar()->maximum() - 100, MessageListView::kLoadAhead);
}

TEST_F(ListView, ShortFirstPageLoadsUntilTheWindowIsFilled) {
  const Json archived = {{"location", "archive"}};
  seedMessages(300, archived);
  Json items = Json::array();
  for (int i = 0; i < 3; ++i) items.push_back(summary(messageAt(id(i), i, archived)));
  // Only the first request gets this answer; later ones are served from the store. The cursor says
  // that more follows, so three rows must not be taken for the whole list.
  server.script("GET", u"/messages"_s, FakeAnswer::json({{"items", items}, {"nextCursor", "3"}}));
  startSignedIn();
  // A tall window: the first full page of 50 still leaves less than 600 px below.
  show(MessageQuery{.view = MailView::archive}, {1280, 5000});
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->messageCount() == 100; }));
  settle();
  // The scripted short page plus two from the store, then loading stops although 300 messages
  // exist.
  EXPECT_EQ(listings(), 3);
  QScrollBar* bar = view->verticalScrollBar();
  // The condition that ends the filling: at least the load-ahead distance lies below the visible
  // part.
  EXPECT_GE(bar->maximum() - bar->value(), MessageListView::kLoadAhead);
}

TEST_F(ListView, EmptyFirstPageWithACursorShowsTheFooterAndLoadsOn) {
  seedMessages(30, {{"location", "archive"}});
  // An empty page with a cursor differs from an empty list: more rows exist, but there is nothing
  // to scroll, so the view has to ask again by itself. show() waits for a message and would fail
  // if it did not.
  server.script("GET", u"/messages"_s,
                FakeAnswer::json({{"items", Json::array()}, {"nextCursor", "0"}}));
  startSignedIn();
  show(MessageQuery{.view = MailView::archive});
  EXPECT_EQ(listings(), 2);
  EXPECT_EQ(view->listModel()->messageCount(), 30);
  // The empty text belongs to a list with nothing left to load, so it must be gone once the 30
  // rows are in.
  EXPECT_EQ(view->placeholder(), nullptr);
}

struct RunOutCase {
  const char* name;
  int unread;         // on the server; the first 50 are loaded and then marked read
  int rowsAfter;      // what the list shows once it has settled
};

class RowsRunOut : public ListView, public ::testing::WithParamInterface<RunOutCase> {};

// Marking every loaded row of Unread read leaves no row: the list reads what the server still
// holds, or shows its empty text when nothing is left, and never stays blank.
TEST_P(RowsRunOut, TheListLoadsWhatIsLeftOrSaysItIsEmpty) {
  const RunOutCase& c = GetParam();
  const MessageQuery unread{.view = MailView::unread};
  seedMessages(c.unread, {{"isRead", false}});
  startSignedIn();
  show(unread);
  QStringList loaded;
  // Just the first page is loaded, so at most 50 ids can be marked; with 30 on the server only 30
  // exist.
  for (int i = 0; i < std::min(c.unread, 50); ++i) loaded << id(i);
  auto marking = runMailAction(context(), MessageAction::markRead, messagesOf(unread, loaded),
                               unread);
  await(marking);
  // For a case that ends empty, the count reaches 0 as soon as the rows leave, before the view has
  // decided between reading on and showing its text. Waiting for the placeholder as well avoids
  // passing on that in-between state.
  ASSERT_TRUE(spinUntil([&] {
    return view->listModel()->messageCount() == c.rowsAfter &&
           (c.rowsAfter > 0 || view->placeholder() != nullptr);
  }));
  // Gives a late extra load time to arrive; the checks are then repeated on the final state.
  settle();
  EXPECT_EQ(view->listModel()->messageCount(), c.rowsAfter);
  EXPECT_EQ(view->placeholder() != nullptr, c.rowsAfter == 0);
  if (c.rowsAfter > 0) {
    // The first row that was not marked. It shows that reading resumed at the start of what is
    // left: with 150 unread, skipping another 50 of the remaining rows would begin at id(100)
    // instead.
    EXPECT_EQ(view->listModel()->entry(0).message->id, id(50));
  }
}

// The rows afterwards are what is left beyond the first 50, capped at one page: 70 leaves 20, 150
// leaves 100 and so shows 50, while 30 and 50 leave none. The last case has a full first page with
// nothing behind it.
INSTANTIATE_TEST_SUITE_P(
    ListView, RowsRunOut,
    ::testing::Values(RunOutCase{"twentyLeft", 70, 20}, RunOutCase{"aFullPageLeft", 150, 50},
                      RunOutCase{"noneLeftOnTheOnlyPage", 30, 0},
                      RunOutCase{"noneLeftAfterAFullPage", 50, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListView, FailedPageWaitsForRetry) {
  seedMessages(200);
  startSignedIn();
  show();
  // Scripted after show(), so the failure meets the request for the second page and not the first.
  server.script("GET", u"/messages"_s, FakeAnswer::error(500, u"boom"_s, u"Broken"_s));
  scrollToBottom();
  settle();
  ASSERT_EQ(listings(), 2);
  ASSERT_NE(view->retryButton(), nullptr);
  EXPECT_TRUE(view->retryButton()->isVisible());
  EXPECT_EQ(view->footerKind(), MessageListView::FooterKind::error);
  // Each round leaves the end and comes back, which would start a load in a healthy list. In the
  // error state the scroll must be ignored, or a broken server would be asked again at each
  // movement.
  for (int i = 0; i < 5; ++i) {
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 50);
    scrollToBottom();
    settle();
  }
  EXPECT_EQ(listings(), 2);  // no retry by itself
  QTest::mouseClick(view->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->messageCount() == 100; }));
  // First page, failed page, and the one retry that the button asked for.
  EXPECT_EQ(listings(), 3);
}

TEST_F(ListView, FirstLoadFailureShowsTheErrorViewAndRetryLoadsAgain) {
  seedMessages(5);
  startSignedIn();
  server.script("GET", u"/messages"_s, FakeAnswer::error(404, u"gone"_s, u"Not here"_s));
  // Moves the seeded messages within the store itself, so the archive has rows for the retry to
  // find after the scripted failure is used up.
  for (auto& m : server.store().messages) m["location"] = "archive";
  const MessageQuery archive{.view = MailView::archive};
  window->resize(1280, 720);
  view = new MessageListView(scope(), archive, emptyListText(archive), {}, nullptr, window.get());
  view->setGeometry(window->rect());
  view->show();
  ASSERT_TRUE(spinUntil([&] { return view->placeholder() != nullptr; }));
  // inherits() compares the class name as text, namespace included. Renaming or moving ErrorView
  // would still compile and fail only at run time.
  EXPECT_TRUE(view->placeholder()->inherits("qp::ErrorView"));
  // Without banners the error view takes the full height of the viewport; the banner test covers
  // the reduced height.
  EXPECT_EQ(view->placeholder()->height(), view->viewport()->height());
  auto* error = static_cast<ErrorView*>(view->placeholder());
  QTest::mouseClick(error->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->messageCount() == 5; }));
  EXPECT_EQ(view->placeholder(), nullptr);
}

TEST_F(ListView, SkeletonWhileTheFirstPageLoads) {
  seedMessages(5);
  startSignedIn();
  // The held answer keeps the list in its first load, so the skeleton rows cannot be replaced
  // before they are checked.
  auto gate = server.hold("GET", u"/messages"_s);
  const MessageQuery archive{.view = MailView::archive};
  view = new MessageListView(scope(), archive, emptyListText(archive), {}, nullptr, window.get());
  view->setGeometry(window->rect());
  view->show();
  ASSERT_EQ(view->listModel()->rowCount(), MessageListModel::kSkeletonRows);
  EXPECT_EQ(view->listModel()->entry(0).kind, MessageListModel::Kind::skeleton);
  // Lets the waiting request go before the fixture is taken down.
  gate->release();
}

TEST_F(ListView, BannersSitAboveTheRowsAndAboveTheEmptyState) {
  startWithInbox(3);
  // Created without a parent: the view takes it into its viewport, as checked below, and it is
  // then destroyed along with the view.
  auto* banner = new QWidget;
  banner->setFixedHeight(40);
  window->resize(1280, 720);
  view = new MessageListView(scope(), kInbox, emptyListText(kInbox), {banner}, nullptr,
                             window.get());
  view->setGeometry(window->rect());
  view->show();
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->messageCount() == 3; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(banner->parentWidget(), view->viewport());
  EXPECT_EQ(banner->geometry().top(), 0);
  // The rows start where the banner ends. The steps below follow the same rule: a taller banner
  // moves them to 60, a hidden one counts as no height at all, and one shown again counts with its
  // current height of 40.
  EXPECT_EQ(view->rowRect(id(0)).top(), 40);
  banner->setFixedHeight(60);
  ASSERT_TRUE(spinUntil([&] { return view->rowRect(id(0)).top() == 60; }));
  banner->hide();
  ASSERT_TRUE(spinUntil([&] { return view->rowRect(id(0)).top() == 0; }));
  banner->setFixedHeight(40);
  banner->show();
  ASSERT_TRUE(spinUntil([&] { return view->rowRect(id(0)).top() == 40; }));

  // Every message leaves: the empty state fills what the banner leaves free.
  for (int i = 0; i < 3; ++i)
    sendEvent({{"type", "message.deleted"}, {"data", {{"id", id(i).toStdString()}}}});
  ASSERT_TRUE(spinUntil([&] { return view->placeholder() != nullptr; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(banner->geometry().top(), 0);
  EXPECT_EQ(view->placeholder()->geometry().top(), 40);
  // Banner and empty state share the viewport without overlapping: 40 px for the banner and the
  // rest for the placeholder, which starts at 40.
  EXPECT_EQ(view->placeholder()->height(), view->viewport()->height() - 40);
}

// --- Taps -------------------------------------------------------------------------------------

TEST_F(ListView, PlainClickOpensAndSetsTheAnchor) {
  startWithInbox(10);
  show();
  click(id(3));
  EXPECT_EQ(openMessage(), id(3));
  EXPECT_EQ(view->anchor(), id(3));
  // Opening a message and selecting it are separate states; a plain click outside selection mode
  // touches only the first.
  EXPECT_TRUE(selection().isEmpty());
}

TEST_F(ListView, ControlOrMetaClickStartsASelectionInsteadOfOpening) {
  for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::MetaModifier}) {
    SCOPED_TRACE(mod);
    // Each modifier needs a fresh fixture. A selection left from the first round would put the
    // list in selection mode, where a plain click toggles too, so the second round would pass even
    // if its modifier were ignored.
    TearDown();
    SetUp();
    startWithInbox(10);
    show();
    click(id(4), mod);
    EXPECT_EQ(selection(), QStringList{id(4)});
    EXPECT_EQ(openMessage(), std::nullopt);
  }
}

TEST_F(ListView, ShiftClickAddsTheRangeFromTheAnchorAndKeepsIt) {
  startWithInbox(12);
  show();
  // Goes through the provider and not a click, so selection mode is on while the view has no
  // anchor from id(9).
  scope().notifier(selectionProvider)->toggle(id(9));
  click(id(2));  // in selection mode a click toggles and sets the anchor
  click(id(5), Qt::ShiftModifier);
  // id(2) was added by its own click, and the range from 2 to 5 then appends only what is missing:
  // 3, 4 and 5.
  EXPECT_EQ(selection(), (QStringList{id(9), id(2), id(3), id(4), id(5)}));
  EXPECT_EQ(view->anchor(), id(2));
  click(id(0), Qt::ShiftModifier);
  // The anchor is still id(2), so this range runs upwards from 2 to 0 and appends 0 and 1. Rows 3
  // to 5 stay: a new range adds to the selection and does not replace the previous one.
  EXPECT_EQ(selection(), (QStringList{id(9), id(2), id(3), id(4), id(5), id(0), id(1)}));
}

TEST_F(ListView, ShiftClickWithoutAStartOpens) {
  startWithInbox(5);
  show();
  // With neither an anchor nor an open message there is no start for a range, so the click falls
  // back to a plain one.
  click(id(1), Qt::ShiftModifier);
  EXPECT_EQ(openMessage(), id(1));
}

TEST_F(ListView, ShiftClickFromTheOpenMessageSelectsTheRange) {
  startWithInbox(6);
  show();
  // Opened through the provider, so no click has set an anchor. The range has to start from the
  // open message, which is itself included.
  scope().notifier(selectedMessageIdProvider)->select(id(1));
  click(id(3), Qt::ShiftModifier);
  EXPECT_EQ(selection(), (QStringList{id(1), id(2), id(3)}));
}

TEST_F(ListView, ShiftClickWhenTheAnchorLeftTogglesTheRow) {
  startWithInbox(6);
  show();
  click(id(1), Qt::ControlModifier);  // anchor m001, selected
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "m001"}}}});
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->rowOf(id(1)) < 0; }));
  click(id(4), Qt::ShiftModifier);
  EXPECT_TRUE(selection().contains(id(4)));
  // The range must not begin from whatever row now stands where the anchor was: that would run
  // from id(2) to id(4) and take id(3) with it.
  EXPECT_FALSE(selection().contains(id(3)));
}

TEST_F(ListView, CheckboxAndRowToggleInSelectionMode) {
  startWithInbox(5);
  show();
  scope().notifier(selectionProvider)->toggle(id(0));
  // Selection mode changes the row's options, and the checkbox has a place only in that mode, so
  // the rectangle is worked out after the change has gone through.
  settle();
  // Asks the painter for the rectangle with the row's own options, so the click hits the box where
  // it is drawn and the test holds no pixel numbers.
  const QRect box = view->rowDelegate()->painter().checkboxRect(
      view->rowRect(id(2)), view->rowDelegate()->optionsFor(*view->listModel()->entry(
                                view->listModel()->rowOf(id(2))).message));
  // Without this, the centre of an invalid rectangle would send the click somewhere unrelated.
  ASSERT_TRUE(box.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_EQ(selection(), (QStringList{id(0), id(2)}));
  // A click on the body of a selected row takes it out again; it neither opens the message nor
  // needs to hit the box.
  click(id(0));
  EXPECT_EQ(selection(), QStringList{id(2)});
  EXPECT_EQ(openMessage(), std::nullopt);
}

TEST_F(ListView, RightClickAsksForTheMenuAtThePointer) {
  startWithInbox(5);
  show();
  QSignalSpy menus(view, &MessageListView::contextMenuRequested);
  // The 30 px offset separates the pointer's position from the row's centre, which is where a long
  // press puts the menu.
  QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at(id(2), 30));
  ASSERT_EQ(menus.count(), 1);
  EXPECT_EQ(menus[0][0].value<MessageSummary>().id, id(2));
  EXPECT_EQ(menus[0][1].toPoint(), view->viewport()->mapToGlobal(at(id(2), 30)));
  EXPECT_EQ(openMessage(), std::nullopt);
}

TEST_F(ListView, LongPressTogglesOnTouchAndOpensTheMenuAtTheRowCentreOnWide) {
  // Read from the platform's style hints, as the interval differs between systems; one millisecond
  // more is just past it.
  const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
  startWithInbox(5);
  show(kInbox, {1280, 720});
  QSignalSpy menus(view, &MessageListView::contextMenuRequested);
  // Pressed 100 px left of the centre, so that a menu placed at the pointer would fail the check
  // below.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at(id(1), -100));
  advance(hold + 1);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at(id(1), -100));
  ASSERT_EQ(menus.count(), 1);
  EXPECT_EQ(menus[0][1].toPoint(), view->viewport()->mapToGlobal(view->rowRect(id(1)).center()));
  // The release that ends a long press must not count as a click as well.
  EXPECT_EQ(openMessage(), std::nullopt);

  // At 400 px the layout is a touch one, where the same gesture selects the row instead of asking
  // for a menu.
  window->resize(400, 720);
  view->setGeometry(window->rect());
  settle();
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at(id(1)));
  advance(hold + 1);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at(id(1)));
  // Also proves that the release was swallowed: in selection mode a click toggles, so it would
  // have taken the row straight out again and left the selection empty.
  EXPECT_EQ(selection(), QStringList{id(1)});
  EXPECT_EQ(menus.count(), 1);
}

TEST_F(ListView, RestoreOnATrashedRowRestoresIt) {
  seedMessages(3, {{"location", "trash"}, {"purgeAt", "2099-01-01T00:00:00.000Z"}});
  startSignedIn();
  const MessageQuery trash{.view = MailView::trash};
  show(trash);
  // A reference into the model, used only up to the click, since the action may change the rows
  // behind it.
  const auto& entry = view->listModel()->entry(view->listModel()->rowOf(id(1)));
  const QRect row = view->rowRect(id(1));
  // The button is painted, not a widget, so its place comes from the same painter, content, layout
  // and options that draw the row.
  const QRect button = view->rowDelegate()->painter().restoreRect(
      row, rowContent(*entry.message, view->lookups(), view->rowContext()),
      view->rowDelegate()->layoutOf(entry.message, row.width()),
      view->rowDelegate()->optionsFor(*entry.message));
  ASSERT_TRUE(button.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
  settle();
  ASSERT_EQ(sentActions().size(), 1);
  EXPECT_EQ(sentActions()[0], (std::pair{u"restore"_s, QStringList{id(1)}}));
  // The button lies within the row, so its click must be consumed and not open the message too.
  EXPECT_EQ(openMessage(), std::nullopt);
}

// --- Hover ------------------------------------------------------------------------------------

TEST_F(ListView, HoverShowsTheActionsOverTheRowOnlyOnWideLayoutsOutsideSelection) {
  startWithInbox(5);
  show();
  QTest::mouseMove(view->viewport(), at(id(2)));
  ASSERT_NE(view->hoverBar(), nullptr);
  EXPECT_TRUE(view->hoverBar()->isVisible());
  EXPECT_TRUE(view->hoverShownFor(id(2)));
  QStringList tips;
  for (auto* b : view->hoverBar()->findChildren<QToolButton*>()) tips << b->toolTip();
  // The order counts as well as the set: the code below picks "Archive" as the second button.
  EXPECT_EQ(tips, (QStringList{u"Select"_s, u"Archive"_s, u"Delete"_s, u"Flag"_s, u"Pin"_s}));
  const QRect row = view->rowRect(id(2));
  EXPECT_EQ(view->hoverBar()->geometry().top(), row.top() + 6);
  EXPECT_EQ(view->hoverBar()->geometry().right(), row.right() - 8);

  // A press on "Archive" archives that row alone.
  QToolButton* archive = view->hoverBar()->findChildren<QToolButton*>()[1];
  QTest::mouseClick(archive, Qt::LeftButton);
  settle();
  ASSERT_EQ(sentActions().size(), 1);
  EXPECT_EQ(sentActions()[0], (std::pair{u"archive"_s, QStringList{id(2)}}));

  scope().notifier(selectionProvider)->toggle(id(0));
  QTest::mouseMove(view->viewport(), at(id(3)));
  // Once a selection exists, the bar would compete with it, so hovering another row brings up
  // nothing.
  EXPECT_FALSE(view->hoverShownFor(id(3)));
}

struct HoverCase {
  const char* name;
  bool moveOn;  // with the bar shown over m002: the pointer goes straight to m003, or m002 changes
  QStringList tips;
};

// Runs the same checks after two ways of rebuilding a visible bar: moving straight to another row,
// and changing the row under a resting pointer.
class HoverBarRebuilt : public ListView, public ::testing::WithParamInterface<HoverCase> {};

// The bar made anew while it is on screen shows every button it is sized for.
TEST_P(HoverBarRebuilt, ShowsAndSizesEveryButton) {
  const HoverCase& c = GetParam();
  startWithInbox(5);
  show();
  QTest::mouseMove(view->viewport(), at(id(2)));
  ASSERT_TRUE(view->hoverShownFor(id(2)));
  const QString row = c.moveOn ? id(3) : id(2);
  if (c.moveOn)
    QTest::mouseMove(view->viewport(), at(id(3)));
  else
    await(runMailAction(context(), MessageAction::flag, messagesOf(kInbox, {id(2)}), kInbox));
  settle();
  ASSERT_TRUE(view->hoverShownFor(row));
  // Fetched only after the rebuild, as the widget may not be the one that was there before.
  QWidget* bar = view->hoverBar();
  QStringList tips;
  for (auto* b : bar->findChildren<QToolButton*>()) {
    // Qt keeps a child widget hidden when it is added to a parent that is already visible, until
    // it is shown explicitly. The bar could then have the right width and still display gaps.
    EXPECT_TRUE(b->isVisible()) << b->toolTip().toStdString();
    EXPECT_TRUE(bar->rect().contains(b->geometry())) << b->toolTip().toStdString();
    tips << b->toolTip();
  }
  EXPECT_EQ(tips, c.tips);
  // 32 px per button plus 8 px in all: five buttons make 168. The right edge stays 8 px inside the
  // row, so a wrong width would move the left side.
  EXPECT_EQ(bar->width(), 32 * int(c.tips.size()) + 8);
  EXPECT_EQ(bar->geometry().right(), view->rowRect(row).right() - 8);
  // And a press on it acts.
  const auto before = sentActions().size();
  QTest::mouseClick(bar->findChildren<QToolButton*>()[1], Qt::LeftButton);
  settle();
  // Counted relative to the earlier total, because the case that flags the row has already sent
  // one action.
  ASSERT_EQ(sentActions().size(), before + 1);
  EXPECT_EQ(sentActions().last(), (std::pair{u"archive"_s, QStringList{row}}));
}

// Flagging swaps "Flag" for "Remove flag" without changing the number of buttons, so both cases
// expect the same width and "Archive" stays second.
INSTANTIATE_TEST_SUITE_P(
    ListView, HoverBarRebuilt,
    ::testing::Values(HoverCase{"straightToTheNextRow", true,
                                {u"Select"_s, u"Archive"_s, u"Delete"_s, u"Flag"_s, u"Pin"_s}},
                      HoverCase{"afterTheRowChanged", false,
                                {u"Select"_s, u"Archive"_s, u"Delete"_s, u"Remove flag"_s,
                                 u"Pin"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

class CursorRow : public ListView, public ::testing::WithParamInterface<int> {};

// The row that j, k and E act on is marked in every width, not only beside a reading pane.
TEST_P(CursorRow, IsMarkedInEveryWidth) {
  const int width = GetParam();
  seedMessages(5, {{"isRead", true}});
  startSignedIn();
  loadedList(kInbox);
  show(kInbox, {width, 720});
  scope().notifier(selectedMessageIdProvider)->select(id(2));
  // Gives the change of background time to finish; before that the colour could lie between the
  // two states.
  advance(300);
  QCoreApplication::processEvents();
  const ui::Theme& theme = ui::activeTheme();
  // The translucent primary laid over the surface, as one opaque colour, because the comparison
  // below is for exact equality.
  const QColor marked = ui::blend(ui::withAlpha(theme.colors.primary, 0.2), theme.colors.surface);
  EXPECT_EQ(view->backgroundOf(messagesOf(kInbox, {id(2)}).first()), marked);
  // The control: a row that is not open must not have this colour, or the mark would say nothing.
  EXPECT_NE(view->backgroundOf(messagesOf(kInbox, {id(3)}).first()), marked);
  writeScreenshot(window.get(), u"list-cursor-row-"_s + QString::number(width));
}

INSTANTIATE_TEST_SUITE_P(ListView, CursorRow, ::testing::Values(400, 1280),
                         [](const auto& info) { return std::to_string(info.param); });

struct OpenRowCase {
  const char* name;
  bool dark;
  bool read;
};

class OpenRow : public ListView, public ::testing::WithParamInterface<OpenRowCase> {};

// The open row is filled with the primary at 0.2, and an account coloured near the primary
// (the development server's blue, #4A6FA5) tints its rows within a few per cent of that: the open
// row carries pixels that stand apart from the tint of every account colour.
TEST_P(OpenRow, StandsApartFromEveryAccountsTint) {
  const OpenRowCase& c = GetParam();
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // The theme applies to the whole application and would carry over into later tests. Declared
  // after the controller, the guard runs before the controller is destroyed.
  const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  look.setMode(c.dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
  Json account = accountJson(u"acc_1"_s, 0, u"Work"_s);
  // Set in the store before sign-in, so the accounts the view loads already have this colour.
  account["color"] = "#4A6FA5";
  server.store().accounts = Json::array({account});
  seedMessages(5, {{"isRead", c.read}});
  startSignedIn();
  loadedList(kInbox);
  show(kInbox, {1280, 720});
  // Row tints come from the account's colour, so the picture may be taken only once the accounts
  // are in.
  ASSERT_TRUE(spinUntil([&] { return scope().read(accountsProvider).hasValue(); }));
  scope().notifier(selectedMessageIdProvider)->select(id(1));
  advance(300);  // the fill's change has run its course
  QCoreApplication::processEvents();
  const ui::Theme& theme = ui::activeTheme();
  const QImage shot = view->viewport()->grab().toImage();
  const QRect open = view->rowRect(id(1));
  QList<QColor> tints;
  // The account's own colour comes first, and the last check relies on that when it takes
  // tints.first(). The grey and the palette supply the other tints a row could have.
  QList<QColor> accents{QColor(0x4A6FA5), QColor::fromRgba(kSlateGrey)};
  for (const PaletteColor& p : palette()) accents << p.color;
  for (const QColor& accent : accents)
    tints << accountRowTint(accent, c.dark ? Brightness::Dark : Brightness::Light,
                            theme.colors.surface, !c.read);
  // Along the row's end edge (clear of its texts), above its hairline.
  double apart = 0;
  // QRect::bottom() is the last row of pixels inside the rectangle, so "less than" leaves that one
  // out.
  for (int y = open.top(); y < open.bottom(); ++y) {
    const QColor pixel = shot.pixelColor(open.right() - 1, y);
    double nearest = 1e9;
    for (const QColor& tint : tints) nearest = std::min(nearest, colorDistance(pixel, tint));
    apart = std::max(apart, nearest);
  }
  EXPECT_GE(apart, 20.0);
  // The row below it, of the same account, is only tinted.
  const QRect next = view->rowRect(id(2));
  // The control for the measurement: an ordinary row matches its account's tint to within
  // rounding, so the gap found above comes from the row being open.
  EXPECT_LT(colorDistance(shot.pixelColor(next.right() - 1, next.center().y()), tints.first()), 1.5);
  writeScreenshot(window.get(), u"list-open-row-"_s + QLatin1StringView(c.name));
}

INSTANTIATE_TEST_SUITE_P(ListView, OpenRow,
                         ::testing::Values(OpenRowCase{"light_unread", false, false},
                                           OpenRowCase{"light_read", false, true},
                                           OpenRowCase{"dark_unread", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListView, NoHoverActionsOnTouchLayouts) {
  startWithInbox(5);
  show(kInbox, {400, 720});
  // The same move that brings up the bar on a wide layout; at 400 px it must do nothing.
  QTest::mouseMove(view->viewport(), at(id(2)));
  EXPECT_FALSE(view->hoverShownFor(id(2)));
}

// --- Revealing --------------------------------------------------------------------------------

TEST_F(ListView, OpeningARowJustBelowScrollsItsBottomIntoViewAndOneFarAwayIsLeft) {
  startWithInbox(50);
  show();
  const int viewportHeight = view->viewport()->height();
  QString below;
  // Stops at the first row whose bottom edge does not fit, whether it is cut off or starts right
  // below the window.
  for (int i = 0; i < 50 && below.isEmpty(); ++i)
    if (view->rowRect(id(i)).bottom() >= viewportHeight) below = id(i);
  ASSERT_FALSE(below.isEmpty());
  scope().notifier(selectedMessageIdProvider)->select(below);
  advance(200);
  // Edges are inclusive here: a viewport 720 px high ends at 719. The scroll is the smallest that
  // shows the whole row, not one that centres it.
  EXPECT_EQ(view->rowRect(below).bottom(), viewportHeight - 1);
  const int value = view->verticalScrollBar()->value();

  scope().notifier(selectedMessageIdProvider)->select(id(49));  // far outside: not built
  advance(200);
  // Selecting a distant message leaves the reader's place alone.
  EXPECT_EQ(view->verticalScrollBar()->value(), value);

  // Up again to a row just above the window: its top edge comes into view.
  QString above;
  // Searching from the end finds the lowest row that begins above the window, the nearest one on
  // that side.
  for (int i = 49; i >= 0 && above.isEmpty(); --i)
    if (view->rowRect(id(i)).top() < 0) above = id(i);
  ASSERT_FALSE(above.isEmpty());
  scope().notifier(selectedMessageIdProvider)->select(above);
  advance(200);
  EXPECT_EQ(view->rowRect(above).top(), 0);
}

// --- Swipes -----------------------------------------------------------------------------------

class Swipes : public ListView {
 protected:
  // The override is registered before a test signs in. It captures the fixture and reads
  // snoozeAnswer when the picker is asked, so a test may set the answer at any time before its
  // drag.
  void SetUp() override {
    ListView::SetUp();
    extraOverrides = {snoozePickerProvider.overrideWithValue(
        [this](QWidget*) { ++pickerAsked; return ready(snoozeAnswer); })};
  }
  // Changes the action for the rightward direction only; the leftward one keeps its setting.
  void useSwipe(SwipeAction right) {
    scope().notifier(prefsProvider)->update([right](const AppPrefs& p) {
      return p.copyWith({.swipeRight = right});
    });
  }
  // Drags the row by `share` of its width, in steps as a finger does.
  void drag(const QString& message, double share) {
    // Starting 150 px left of the centre leaves room to the right: in a 400 px viewport the press
    // is near x = 50, and a drag by half the width ends near 250.
    const QPoint start = at(message, -150);
    // Rounded and not cut off, since a product such as 0.31 times 400 may fall just short of 124.
    // The steps below then go to 31, 62, 93 and 124, multiplying before dividing so that the last
    // one is exact.
    const int dx = int(std::lround(view->viewport()->width() * share));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step)
      QTest::mouseMove(view->viewport(), start + QPoint(dx * step / 4, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start + QPoint(dx, 0));
  }

  int pickerAsked = 0;
  // No value means that the picker was cancelled.
  std::optional<Timestamp> snoozeAnswer;
};

TEST_F(Swipes, ReleaseBelowThreeTenthsSpringsBackAndBeyondArchives) {
  startWithInbox(5);
  show(kInbox, {400, 720});
  // In a 400 px viewport three tenths are 120 px: this drag covers 116 and the one below 124, one
  // on each side of the limit.
  drag(id(1), 0.29);
  // Right after the release the row is still displaced; it travels back over time and does not
  // jump.
  EXPECT_NE(view->swipeOffsetOf(id(1)), 0);
  advance(400);
  settle();
  EXPECT_EQ(view->swipeOffsetOf(id(1)), 0);
  EXPECT_TRUE(sentActions().isEmpty());

  drag(id(1), 0.31);
  settle();
  EXPECT_TRUE(sentActions().isEmpty()) << "the row slides out before the action runs";
  advance(400);
  settle();
  ASSERT_EQ(sentActions().size(), 1);
  EXPECT_EQ(sentActions()[0], (std::pair{u"archive"_s, QStringList{id(1)}}));
  EXPECT_LT(view->listModel()->rowOf(id(1)), 0);

  // Undo brings the row back unswiped and swipeable again.
  pressSnackAction();
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->rowOf(id(1)) >= 0; }));
  // The offset must not survive under the message's id, or the restored row would come back
  // already slid out.
  EXPECT_EQ(view->swipeOffsetOf(id(1)), 0);
  // Leftward and short of the limit, it only shows that the row follows a finger again.
  drag(id(1), -0.1);
  EXPECT_LT(view->swipeOffsetOf(id(1)), 0);
}

TEST_F(Swipes, ARowThatStaysRunsAtOnceAndSpringsBack) {
  startWithInbox(5);
  show(kInbox, {400, 720});
  useSwipe(SwipeAction::toggleRead);
  drag(id(2), 0.5);
  settle();
  // The opposite order to archiving: a read mark does not remove the row from the inbox, so
  // nothing has to slide out first and the action is sent while the row is still displaced.
  ASSERT_EQ(sentActions().size(), 1);
  EXPECT_EQ(sentActions()[0].first, u"markRead");
  EXPECT_NE(view->swipeOffsetOf(id(2)), 0);
  advance(400);
  EXPECT_EQ(view->swipeOffsetOf(id(2)), 0);
  EXPECT_GE(view->listModel()->rowOf(id(2)), 0);
}

TEST_F(Swipes, CancelledSnoozeSpringsBackWithoutAction) {
  startWithInbox(5);
  show(kInbox, {400, 720});
  useSwipe(SwipeAction::snooze);
  drag(id(0), 0.5);
  settle();
  // The drag itself was complete and did reach the picker; it is the missing answer that turns the
  // gesture into a spring back.
  EXPECT_EQ(pickerAsked, 1);
  advance(400);
  settle();
  EXPECT_EQ(view->swipeOffsetOf(id(0)), 0);
  EXPECT_TRUE(sentActions().isEmpty());
  EXPECT_EQ(snackText(), QString());
}

TEST_F(Swipes, ChosenSnoozeSlidesOutThenSnoozes) {
  // Any time in the future would do.
  snoozeAnswer = Timestamp::now() + std::chrono::hours(30);
  startWithInbox(5);
  show(kInbox, {400, 720});
  useSwipe(SwipeAction::snooze);
  drag(id(0), 0.5);
  settle();
  // The answer is already there, but the action waits until the row has slid out, as with
  // archiving.
  EXPECT_TRUE(sentActions().isEmpty());
  advance(400);
  settle();
  ASSERT_EQ(sentActions().size(), 1);
  EXPECT_EQ(sentActions()[0].first, u"snooze");
}

TEST_F(Swipes, NoSwipeOnWideLayoutsInSelectionModeOrWithoutAnAction) {
  startWithInbox(5);
  show(kInbox, {1280, 720});
  drag(id(1), 0.5);
  EXPECT_EQ(view->swipeOffsetOf(id(1)), 0);

  window->resize(400, 720);
  view->setGeometry(window->rect());
  scope().notifier(selectionProvider)->toggle(id(3));
  settle();
  drag(id(1), 0.5);
  EXPECT_EQ(view->swipeOffsetOf(id(1)), 0);
  // Ends selection mode, so that the missing action is the sole reason left for the row to stay
  // put.
  scope().notifier(selectionProvider)->clear();

  useSwipe(SwipeAction::none);  // only the other direction (delete) is left
  drag(id(1), 0.5);
  EXPECT_EQ(view->swipeOffsetOf(id(1)), 0);
  // The direction that still has an action goes on working, so turning one side off does not
  // disable swiping altogether.
  drag(id(1), -0.2);
  EXPECT_LT(view->swipeOffsetOf(id(1)), 0);
}

// --- Pull to refresh --------------------------------------------------------------------------

TEST_F(ListView, PullingDownAtTheTopRefreshes) {
  startWithInbox(5);
  show(kInbox, {400, 720});
  const int before = listings();
  const QPoint start = at(id(0));
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
  for (int y = 10; y <= 120; y += 10) QTest::mouseMove(view->viewport(), start + QPoint(0, y));
  // Checked before the release, as the refresh starts only when the finger lifts.
  EXPECT_TRUE(view->isPulling());
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start + QPoint(0, 120));
  settle();
  EXPECT_EQ(listings(), before + 1);
  // A press that became a pull must not end as a tap on the row where it began.
  EXPECT_EQ(openMessage(), std::nullopt);

  // A short pull does nothing.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
  // 40 px against the 120 px above: the distance stays below what a refresh needs, so the count
  // does not move.
  for (int y = 10; y <= 40; y += 10) QTest::mouseMove(view->viewport(), start + QPoint(0, y));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, start + QPoint(0, 40));
  settle();
  EXPECT_EQ(listings(), before + 1);
}

TEST_F(ListView, AFailedRefreshKeepsTheRowsAndSaysWhy) {
  startWithInbox(5);
  show(kInbox, {400, 720});
  // Scripted after the first page is in, so the failure meets the refresh.
  server.script("GET", u"/messages"_s, FakeAnswer::error(503, u"down"_s, u"Server is down"_s));
  auto refreshing = view->refresh();
  await(refreshing);
  EXPECT_EQ(snackText(), u"Server is down");
  // A failed refresh must not cost the reader the rows already loaded; the reason goes to the
  // snack bar and not to an error view.
  EXPECT_EQ(view->listModel()->messageCount(), 5);
}

// --- Kinetic scrolling --------------------------------------------------------------------------

// Drags with time stamps of their own, as a finger's events carry them.
class Flicks : public ListView {
 protected:
  // A vertical drag from `from`: `steps` moves of `dy` every `everyMs`, lifted `holdMs` after
  // the last one.
  void drag(QPoint from, int steps, int dy, ulong everyMs, ulong holdMs = 0) {
    ulong t = clock;
    send(QEvent::MouseButtonPress, from, t, Qt::LeftButton);
    QPoint pos = from;
    for (int i = 0; i < steps; ++i) {
      pos.ry() += dy;
      send(QEvent::MouseMove, pos, t += everyMs, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, pos, t + holdMs, Qt::NoButton);
    // A full second between gestures keeps the next press from being taken for a continuation or a
    // double click.
    clock = t + holdMs + 1000;
  }
  void tap(QPoint at) {
    send(QEvent::MouseButtonPress, at, clock, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, clock += 50, Qt::NoButton);
    clock += 1000;
  }
  // Builds the events by hand because the device and the time stamp have to be chosen. sendEvent()
  // delivers at once, so the view has handled the event when this returns.
  void send(QEvent::Type type, QPoint pos, ulong t, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), Qt::LeftButton, buttons, {},
                      device);
    event.setTimestamp(t);
    QApplication::sendEvent(view->viewport(), &event);
  }
  int value() { return view->verticalScrollBar()->value(); }

  // The primary pointing device unless a test puts another in its place; as a member it starts
  // afresh for each test.
  const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
  ulong clock = 10'000;
};

struct FlickCase {
  const char* name;
  int width;
  bool touchScreen;
  bool acts;  // the drag scrolls the list, or pulls it to refresh
};

// A finger anywhere, and a mouse on a touch layout, drag the list; a mouse on a wide one does not.
const FlickCase kDragInputs[] = {{"touchLayoutMouse", 400, false, true},
                                 {"touchLayoutFinger", 400, true, true},
                                 {"wideLayoutFinger", 1280, true, true},
                                 {"wideLayoutMouse", 1280, false, false}};

// Gives each input case the same setup. A case with acts set to false is as important as the
// others: it keeps a mouse on a wide layout from dragging the list.
class FlickInput : public Flicks, public ::testing::WithParamInterface<FlickCase> {
 protected:
  // The list of `messages` inbox rows at the case's width, dragged by the case's device.
  const FlickCase& showFor(int messages) {
    // Created once and shared by the cases, so that they do not each register another device with
    // Qt.
    static QPointingDevice* touch = QTest::createTouchDevice();
    if (GetParam().touchScreen) device = touch;
    startWithInbox(messages);
    show(kInbox, {GetParam().width, 720});
    return GetParam();
  }
};

// A fast drag on a touch layout, or by a finger anywhere, goes on after the finger left and
// slows to a stop; a mouse drag on a wide layout scrolls nothing.
TEST_P(FlickInput, AFastDragFlicksOnAndStops) {
  const FlickCase& c = showFor(50);
  // Six moves of 40 px, 10 ms apart, travel 240 px at 4 px a millisecond, with no pause before the
  // lift.
  drag(QPoint(c.width / 2, 600), 6, -40, 10);
  if (!c.acts) {
    EXPECT_EQ(value(), 0);
    EXPECT_FALSE(view->isFlicking());
    return;
  }
  ASSERT_EQ(value(), 240);
  EXPECT_TRUE(view->isFlicking());
  advance(16);
  const int afterOneFrame = value();
  // At 4 px a millisecond a 16 ms frame would cover 64 px; asking for more than 40 leaves room for
  // the slowing down.
  EXPECT_GT(afterOneFrame, 240 + 40);  // about the finger's last speed, 4 px a millisecond
  advance(5000);
  EXPECT_FALSE(view->isFlicking());
  EXPECT_GT(value(), afterOneFrame + 500);
  const int stopped = value();
  advance(1000);
  // Once it reports that it has stopped, no timer may move it further.
  EXPECT_EQ(value(), stopped);
  EXPECT_EQ(openMessage(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Input, FlickInput,
                         ::testing::ValuesIn(kDragInputs),
                         [](const auto& info) { return std::string(info.param.name); });

class PullInput : public FlickInput {};

// A finger pulls to refresh on every layout; a mouse only where the layout is a touch one.
TEST_P(PullInput, PullingDownAtTheTopRefreshes) {
  const FlickCase& c = showFor(5);
  const int before = listings();
  // Twelve moves of 10 px make the 120 px of a full pull, and the 200 ms rest before lifting
  // leaves no speed for a flick.
  drag(at(id(0)), 12, 10, 10, 200);
  settle();
  EXPECT_EQ(listings(), before + (c.acts ? 1 : 0));
  EXPECT_EQ(openMessage(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Input, PullInput,
                         ::testing::ValuesIn(kDragInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flicks, HeldStillBeforeLiftingDoesNotFlick) {
  startWithInbox(50);
  show(kInbox, {400, 720});
  // The same drag as the one that flicks, except for the 200 ms rest, which alone makes the
  // difference: the list stays exactly at the dragged 240.
  drag(QPoint(200, 600), 6, -40, 10, 200);
  EXPECT_EQ(value(), 240);
  EXPECT_FALSE(view->isFlicking());
  advance(1000);
  EXPECT_EQ(value(), 240);
}

TEST_F(Flicks, AFlickMeetingTheTopStopsThere) {
  startWithInbox(50);
  show(kInbox, {400, 720});
  view->verticalScrollBar()->setValue(400);
  // The drag takes the list from 400 to 160 and lets go at 4 px a millisecond, far more speed than
  // the remaining 160 px need. The flick must end at the edge and not run on against it.
  drag(QPoint(200, 100), 6, 40, 10);
  ASSERT_TRUE(view->isFlicking());
  advance(5000);
  EXPECT_EQ(value(), 0);
  EXPECT_FALSE(view->isFlicking());
}

TEST_F(Flicks, AFingerPutDownStopsTheFlickAndOpensNothing) {
  startWithInbox(50);
  show(kInbox, {400, 720});
  drag(QPoint(200, 600), 6, -40, 10);
  // Two frames in, the list is still moving, which the tap needs to meet.
  advance(32);
  ASSERT_TRUE(view->isFlicking());
  // Looked up before the tap, which must stop the list and not open this row.
  const QString under = view->listModel()->entry(view->indexAt(QPoint(200, 300)).row()).message->id;
  tap(QPoint(200, 300));
  EXPECT_FALSE(view->isFlicking());
  const int stopped = value();
  advance(1000);
  EXPECT_EQ(value(), stopped);
  EXPECT_EQ(openMessage(), std::nullopt);
  // The next tap is a tap again.
  tap(at(under));
  // The rule that swallows a tap applies only to the one that stopped the flick.
  EXPECT_EQ(openMessage(), under);
}

// --- Changes from the server ------------------------------------------------------------------

TEST_F(ListView, AnInsertAboveKeepsTheRowsInViewWhereTheyWere) {
  startWithInbox(50);
  show();
  view->verticalScrollBar()->setValue(900);
  settle();
  const QModelIndex top = view->indexAt(QPoint(1, 1));
  // The row at the top edge is remembered by id, since its row number goes up when something is
  // inserted above it.
  const QString first = view->listModel()->entry(top.row()).message->id;
  const int offset = view->rowRect(first).top();
  // The negative position makes the message newer than the seeded ones, so it lands in row 0,
  // above the visible part.
  sendMessageEvent("message.created", messageAt(u"new"_s, -5));
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->rowOf(u"new"_s) == 0; }));
  QCoreApplication::processEvents();
  // The scroll position has to grow by the height of the new row for this to hold; otherwise the
  // text being read would slip down.
  EXPECT_EQ(view->rowRect(first).top(), offset);
}

TEST_F(ListView, ARowMeasuresAgainOnlyWhenItChanges) {
  startWithInbox(50);
  show();
  // The baseline after the first layout; both later checks are relative to it.
  const int measured = view->rowDelegate()->measuredRows();
  view->verticalScrollBar()->setValue(1500);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->rowDelegate()->measuredRows(), measured) << "scrolling measures nothing";
  sendMessageEvent("message.updated", messageAt(id(7), 7, {{"isRead", true}}));
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->entry(view->listModel()->rowOf(id(7)))
                                         .message->isRead; }));
  // Forces a complete layout, so the rows that did not change are asked for their size again and
  // must answer from what was kept. Only the updated one may be measured, hence one more.
  view->doItemsLayout();
  QCoreApplication::processEvents();
  EXPECT_EQ(view->rowDelegate()->measuredRows(), measured + 1);
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// --- Screen readers ---------------------------------------------------------------------------

QAccessibleInterface* nodeOf(MessageListView* view, const QString& message) {
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  // A node's index is the model's row number, section headings included, so the id must be in the
  // list.
  return list ? list->child(view->listModel()->rowOf(message)) : nullptr;
}

TEST_F(ListView, EachRowIsOneNodeWithItsLabelStateAndActions) {
  seedMessages(4, {{"isPinned", true}, {"isRead", true}});
  startSignedIn();
  loadedList(kInbox);
  show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  // Headings count as children too; the pinned messages put one in row 0.
  EXPECT_EQ(list->childCount(), view->listModel()->rowCount());

  QAccessibleInterface* section = list->child(0);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->role(), QAccessible::Heading);
  EXPECT_EQ(section->text(QAccessible::Name), u"Pinned");

  QAccessibleInterface* row = nodeOf(view, id(1));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::ListItem);
  EXPECT_EQ(row->childCount(), 0) << "the content is no node of its own";
  const auto& entry = view->listModel()->entry(view->listModel()->rowOf(id(1)));
  // Compared with the label function itself, so a change of wording does not break the test; the
  // next check pins down the one part that matters here.
  EXPECT_EQ(row->text(QAccessible::Name),
            rowLabel(*entry.message, view->lookups(), view->rowContext()));
  EXPECT_TRUE(row->text(QAccessible::Name).contains(u"\nPinned\n"_s));
  EXPECT_FALSE(row->state().selected);
  EXPECT_EQ(list->indexOfChild(row), view->listModel()->rowOf(id(1)));
  // Comparing pointers: a reader keeps hold of a node, so asking twice must not create a second
  // one.
  EXPECT_EQ(nodeOf(view, id(1)), row) << "one node per id, kept";

  QAccessibleActionInterface* actions = row->actionInterface();
  ASSERT_NE(actions, nullptr);
  // The press action and the five of the hover bar. The messages are pinned, so the last is
  // "Unpin".
  EXPECT_EQ(actions->actionNames(),
            (QStringList{QAccessibleActionInterface::pressAction(), u"Select"_s, u"Archive"_s,
                         u"Delete"_s, u"Flag"_s, u"Unpin"_s}));
  actions->doAction(u"Archive"_s);
  settle();
  ASSERT_EQ(sentActions().size(), 1);
  EXPECT_EQ(sentActions()[0], (std::pair{u"archive"_s, QStringList{id(1)}}));

  // Opened: selected on a wide layout; the press action is the row's tap.
  nodeOf(view, id(2))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(openMessage(), id(2));
  EXPECT_TRUE(nodeOf(view, id(2))->state().selected);
}

TEST_F(ListView, InSelectionModeARowHasItsCheckboxAndStillAllActions) {
  startWithInbox(4);
  show(kInbox, {400, 720});
  scope().notifier(selectionProvider)->toggle(id(0));
  settle();
  QAccessibleInterface* row = nodeOf(view, id(0));
  ASSERT_NE(row, nullptr);
  // On this narrow layout in selection mode, "selected" reflects the selection; no message is
  // open.
  EXPECT_TRUE(row->state().selected);
  ASSERT_EQ(row->childCount(), 1);
  QAccessibleInterface* box = row->child(0);
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_EQ(box->text(QAccessible::Name), u"Select message");
  EXPECT_TRUE(box->state().checked);
  EXPECT_EQ(row->actionInterface()->actionNames().size(), 6) << "narrow and selecting: all of them";
  // Taking out the last id ends selection mode, which is why the checkbox node is gone right
  // afterwards.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_EQ(row->childCount(), 0);
}

// What a screen reader is told while it lives: the events of every list.
class AccessibleEvents {
 public:
  // Role and name are copied while the event is handled, because the node of a destroyed row may
  // no longer exist when a test looks at the record.
  struct Heard {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
  };
  // The observer is a single global hook that captures this object. Two instances must not
  // overlap, as the first to be destroyed would clear the hook for both.
  AccessibleEvents() {
    setAccessibleEventObserver([this](QAccessibleEvent* event) { record(event); });
  }
  ~AccessibleEvents() { setAccessibleEventObserver(nullptr); }
  QList<Heard> of(QAccessible::Event type) const {
    QList<Heard> out;
    for (const Heard& h : heard_)
      if (h.type == type) out << h;
    return out;
  }
  void clear() { heard_.clear(); }

 private:
  void record(QAccessibleEvent* event) {
    QAccessibleInterface* node = event->accessibleInterface();
    heard_.append({event->type(), node ? node->role() : QAccessible::NoRole,
                   node ? node->text(QAccessible::Name) : QString()});
  }
  QList<Heard> heard_;
};

TEST_F(ListView, AMessageThatComesIsANewNodeForTheReader) {
  startWithInbox(5);
  show();
  // Created after show(), so nodes announced for the first rows are not counted.
  AccessibleEvents events;
  sendMessageEvent("message.created", messageAt(u"new"_s, -5));
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->rowOf(u"new"_s) == 0; }));
  const auto created = events.of(QAccessible::ObjectCreated);
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(created[0].role, QAccessible::ListItem);
  const auto& entry = view->listModel()->entry(0);
  EXPECT_EQ(created[0].name, rowLabel(*entry.message, view->lookups(), view->rowContext()));
  EXPECT_EQ(nodeOf(view, u"new"_s)->text(QAccessible::Name), created[0].name) << "the same node";
  EXPECT_TRUE(events.of(QAccessible::ObjectDestroyed).isEmpty());
}

TEST_F(ListView, AMessageThatGoesEndsTheNodeTheReaderWasGiven) {
  startWithInbox(5);
  show();
  AccessibleEvents events;
  // Asking for the name creates the node for id(2), which is what makes its removal worth
  // announcing.
  const QString name = nodeOf(view, id(2))->text(QAccessible::Name);
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", id(2).toStdString()}}}});
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->rowOf(id(2)) < 0; }));
  auto destroyed = events.of(QAccessible::ObjectDestroyed);
  ASSERT_EQ(destroyed.size(), 1);
  // The name has to be readable at the moment of the event, when the message has already left the
  // model.
  EXPECT_EQ(destroyed[0].name, name);
  // One it never read goes without a word: it never had a node.
  events.clear();
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", id(3).toStdString()}}}});
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->rowOf(id(3)) < 0; }));
  EXPECT_TRUE(events.of(QAccessible::ObjectDestroyed).isEmpty());
}

TEST_F(ListView, AMoveOrAWholeNewListIsOneReorder) {
  startWithInbox(5);
  show();
  AccessibleEvents events;
  // Pinning moves the row to the top. The reader hears one change of order on the list and not an
  // end and a beginning, so the node it holds stays valid.
  sendMessageEvent("message.updated", messageAt(id(3), 3, {{"isPinned", true}}));
  ASSERT_TRUE(spinUntil([&] { return !events.of(QAccessible::ObjectReorder).isEmpty(); }));
  const auto reorder = events.of(QAccessible::ObjectReorder);
  ASSERT_EQ(reorder.size(), 1);
  EXPECT_EQ(reorder[0].role, QAccessible::List);
  EXPECT_TRUE(events.of(QAccessible::ObjectDestroyed).isEmpty());
}

TEST_F(ListView, APageThatComesIsANodePerMessage) {
  seedMessages(200);
  startSignedIn();
  show();
  AccessibleEvents events;
  scrollToBottom();
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->messageCount() == 100; }));
  settle();
  const auto created = events.of(QAccessible::ObjectCreated);
  // One for each message of the second page; the first 50 came before the observer did.
  ASSERT_EQ(created.size(), 50);
  for (const auto& heard : created) EXPECT_EQ(heard.role, QAccessible::ListItem);
}

TEST_F(ListView, NoReaderNoNodes) {
  startWithInbox(5);
  show();
  // The list's own node exists before the insert, so it is the missing observer and not a missing
  // list that keeps row nodes from being made.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  sendMessageEvent("message.created", messageAt(u"new"_s, -5));
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->rowOf(u"new"_s) == 0; }));
  // Made only now, when asked: nothing was made for the insert while nobody listened.
  AccessibleEvents events;
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "new"}}}});
  ASSERT_TRUE(spinUntil([&] { return view->listModel()->rowOf(u"new"_s) < 0; }));
  // The deletion is silent because the row never had a node, which shows indirectly that the
  // earlier insert made none.
  EXPECT_TRUE(events.of(QAccessible::ObjectDestroyed).isEmpty());
  EXPECT_NE(list, nullptr);
}

TEST_F(ListView, TheFirstSkeletonRowSaysLoading) {
  seedMessages(3);
  startSignedIn();
  auto gate = server.hold("GET", u"/messages"_s);
  const MessageQuery archive{.view = MailView::archive};
  view = new MessageListView(scope(), archive, emptyListText(archive), {}, nullptr, window.get());
  view->show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), u"Loading messages");
  // Later placeholder rows have no name, so a reader hears of the loading once and not once per
  // row.
  EXPECT_EQ(list->child(1)->text(QAccessible::Name), QString());
  gate->release();
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// The list as the list page shows it, for a look: sections, pinned, flagged, tagged, unread,
// a thread, an attachment, on a wide and a touch layout, and in selection mode.
TEST_F(ListView, ScreensOfTheInbox) {
  server.store().tags = Json::array(
      {{{"id", "t1"}, {"name", "Work"}, {"color", "#4A6FA5"}, {"sortOrder", 0},
        {"createdAt", "2024-01-01T00:00:00.000Z"}},
       {{"id", "t2"}, {"name", "Travel"}, {"color", "#E57373"}, {"sortOrder", 1},
        {"createdAt", "2024-01-01T00:00:00.000Z"}}});
  seedMessages(12);
  // Edits the store in place before sign-in, so the first page already has all these variants.
  auto& messages = server.store().messages;
  messages[0]["isPinned"] = true;
  messages[0]["tagIds"] = Json::array({"t1", "t2"});
  messages[1]["isFlagged"] = true;
  messages[1]["threadCount"] = 3;
  messages[2]["hasAttachments"] = true;
  messages[2]["isRead"] = true;
  // A subject of blanks and an empty snippet show how a row looks with no text to display.
  messages[3]["subject"] = "   ";
  messages[3]["snippet"] = "";
  startSignedIn();
  loadedList(kInbox);
  show();
  // Without this wait the picture could be taken before the tags' names and colours are known.
  ASSERT_TRUE(spinUntil([&] { return !scope().read(tagsProvider).isLoading(); }));
  scope().notifier(selectedMessageIdProvider)->select(id(2));
  advance(300);
  EXPECT_EQ(view->listModel()->entry(0).title, u"Pinned");
  // The pictures are made to be looked at: the checks ask only for a non-empty result and compare
  // no pixels.
  EXPECT_FALSE(writeScreenshot(window.get(), u"message-list-wide"_s).isEmpty());
  QTest::mouseMove(view->viewport(), at(id(4)));
  EXPECT_FALSE(writeScreenshot(window.get(), u"message-list-hover"_s).isEmpty());
  window->resize(400, 720);
  view->setGeometry(window->rect());
  scope().notifier(selectionProvider)->selectAll({id(1), id(5)});
  advance(300);
  EXPECT_FALSE(writeScreenshot(window.get(), u"message-list-narrow-selecting"_s).isEmpty());
}

}  // namespace
}  // namespace qp::test
