/*
 * Drives a Messenger on a 900 by 600 host window and checks which snack bar or banner is on
 * screen, where it sits and why it closed. Time comes from a fake timer service and moves only
 * when a test advances it, so countdowns are checked to the millisecond without waiting. Showing a
 * message returns a handle; its closed() result settles with a reason once the message ends, and
 * the next one in the queue then takes its place. The later tests measure geometry, focus order
 * and stacking among the host's child widgets.
 */
#include "platform/ui/messenger.h"
#include "platform/async/fake_timer_service.h"
#include "platform/ui/overlays.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;

namespace qp::ui {
namespace {

class MessengerTest : public testing::Test {
 protected:
  MessengerTest() : messenger(std::make_unique<Messenger>(&host, timers)) {
    host.resize(900, 600);
    host.show();
  }

  // The default of 4 s is what the tests count against when they pass no duration. Passing nullopt
  // makes a bar that stays until something closes it.
  static SnackSpec snack(const char* text, std::optional<std::chrono::milliseconds> duration = 4s) {
    SnackSpec spec;
    spec.text = QString::fromLatin1(text);
    spec.duration = duration;
    return spec;
  }

  QString onScreen() const { return messenger->currentSnackText(); }

  // Members are built in this order and destroyed in reverse, so the messenger is made after the
  // timers and the host that it is given, and goes before them.
  FakeTimerService timers;
  QWidget host;
  std::unique_ptr<Messenger> messenger;
};

std::optional<SnackClose> reason(const MessageHandle& h) {
  // The result is read only once it has settled. A message that is still shown or waiting gives
  // nullopt, which a test can compare directly with a reason.
  if (!h.closed().isSettled()) return std::nullopt;
  return h.closed().result();
}

TEST_F(MessengerTest, QueuedSnackBarsWaitAndEachCountsDownOnlyOnceShown) {
  const MessageHandle first = messenger->showSnack(snack("first", 4s));
  const MessageHandle second = messenger->showSnack(snack("second", 10s));
  EXPECT_EQ(onScreen(), u"first");
  // The bar on screen is not part of this number: two were shown, one waits.
  EXPECT_EQ(messenger->waitingSnacks(), 1);

  timers.advance(3999ms);
  EXPECT_EQ(onScreen(), u"first");
  // 3999 + 1 reaches exactly 4000 ms, so the bar must close at its duration and not one tick
  // later.
  timers.advance(1ms);
  EXPECT_EQ(reason(first), SnackClose::Timeout);
  EXPECT_EQ(onScreen(), u"second");

  // The second one's 10 seconds began when it appeared, not when it was queued.
  timers.advance(9999ms);
  EXPECT_EQ(onScreen(), u"second");
  timers.advance(1ms);
  EXPECT_EQ(reason(second), SnackClose::Timeout);
  EXPECT_TRUE(onScreen().isEmpty());
  EXPECT_EQ(messenger->currentSnackWidget(), nullptr);
}

TEST_F(MessengerTest, ReplacingHidesTheOneOnScreenAtOnceAndItNeverReturns) {
  // Nothing is on screen yet, so this first replace simply shows its bar.
  const MessageHandle first = messenger->replaceSnack(snack("first"));
  const MessageHandle second = messenger->replaceSnack(snack("second"));
  EXPECT_EQ(reason(first), SnackClose::Hidden);
  EXPECT_EQ(onScreen(), u"second");
  EXPECT_EQ(messenger->waitingSnacks(), 0);
  timers.advance(4s);
  EXPECT_EQ(reason(second), SnackClose::Timeout);
  // Long enough for a leftover timer to fire or for "first" to come back, had it been put in the
  // queue instead of closed.
  timers.advance(1h);
  EXPECT_TRUE(onScreen().isEmpty());
}

TEST_F(MessengerTest, ASnackBarUntilActedOnOutlastsAnyTimeAndCanBeDismissed) {
  const MessageHandle sticky = messenger->showSnack(snack("sticky", std::nullopt));
  timers.advance(24h);
  EXPECT_EQ(onScreen(), u"sticky");
  // A bar without a duration starts no timer at all, as opposed to a very long one.
  EXPECT_EQ(timers.activeCount(), 0u);
  auto* dismiss =
      messenger->currentSnackWidget()->findChild<QToolButton*>(QStringLiteral("qpSnackDismiss"));
  ASSERT_NE(dismiss, nullptr);
  QTest::mouseClick(dismiss, Qt::LeftButton);
  EXPECT_EQ(reason(sticky), SnackClose::Dismissed);
  EXPECT_TRUE(onScreen().isEmpty());
}

TEST_F(MessengerTest, TheActionButtonRunsItsActionOnceAndClosesWithAction) {
  int undone = 0;
  QObject context;
  SnackSpec spec = snack("Archived", 5s);
  spec.actionLabel = QStringLiteral("Undo");
  spec.actionContext = &context;
  spec.onAction = [&] { ++undone; };
  const MessageHandle handle = messenger->showSnack(spec);
  // This one waits behind "Archived" and proves below that pressing the action also moves the
  // queue on.
  messenger->showSnack(snack("next"));
  auto* action =
      messenger->currentSnackWidget()->findChild<QPushButton*>(QStringLiteral("qpSnackAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), u"Undo");
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(reason(handle), SnackClose::Action);
  EXPECT_EQ(onScreen(), u"next");
  // The old timer must not close the snack bar that followed.
  timers.advance(3999ms);
  EXPECT_EQ(onScreen(), u"next");
}

// Answers the button only if a user could press it: null when no bar is shown, when the bar has no
// such button, or when the button is hidden. isVisibleTo() asks about the button within its bar
// and does not depend on the window being visible.
QPushButton* actionButton(const Messenger& messenger) {
  QWidget* bar = messenger.currentSnackWidget();
  if (!bar) return nullptr;
  auto* button = bar->findChild<QPushButton*>(QStringLiteral("qpSnackAction"));
  return button && button->isVisibleTo(bar) ? button : nullptr;
}

TEST_F(MessengerTest, AnActionWhoseContextIsGoneIsDroppedAndNeverRuns) {
  struct Case {
    const char* name;
    bool giveContext;
    bool waitBehindAnother;  // the context goes while the snack bar still waits
  };
  for (const Case& c :
       {Case{"gone while on screen", true, false}, Case{"gone while waiting", true, true},
        Case{"never given", false, false}}) {
    SCOPED_TRACE(c.name);
    // The "Archived" bar of the round before has no duration and is still open. Without this the
    // new one would queue behind it.
    messenger->clearAll();
    int undone = 0;
    auto context = std::make_unique<QObject>();
    SnackSpec spec = snack("Archived", std::nullopt);
    spec.actionLabel = QStringLiteral("Undo");
    if (c.giveContext) spec.actionContext = context.get();
    spec.onAction = [&] { ++undone; };
    const MessageHandle ahead =
        c.waitBehindAnother ? messenger->showSnack(snack("ahead")) : MessageHandle();
    const MessageHandle handle = messenger->showSnack(spec);
    // The button is on screen now in just one round. In the second the bar still waits behind
    // "ahead", and in the third no context was given, so no action is offered.
    if (c.giveContext && !c.waitBehindAnother) {
      ASSERT_NE(actionButton(*messenger), nullptr);
    }
    // A QPointer turns null if the messenger deletes the button, so the late click further down
    // works whether the button was deleted or only hidden.
    QPointer<QPushButton> button = actionButton(*messenger);
    context.reset();
    // In the second round this brings "Archived" on screen after its context has died. In the
    // other two the handle is a default one, and closing it must leave "Archived" alone.
    ahead.close();
    // The text stays; only the action goes, and a button that was clicked a moment too late
    // runs nothing.
    EXPECT_EQ(onScreen(), u"Archived");
    EXPECT_EQ(actionButton(*messenger), nullptr);
    // Emitting the signal directly skips the check for visibility that a mouse click would meet,
    // as for a click already under way when the context went.
    if (button) Q_EMIT button->clicked();
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(reason(handle), std::nullopt);
  }
}

TEST_F(MessengerTest, AnActionSnackBarWithADurationStillTimesOut) {
  SnackSpec spec = snack("Archived", 5s);
  spec.actionLabel = QStringLiteral("Undo");
  const MessageHandle handle = messenger->showSnack(spec);
  timers.advance(5s);
  EXPECT_EQ(reason(handle), SnackClose::Timeout);
}

TEST_F(MessengerTest, ClosingAWaitingSnackBarDropsItFromTheQueue) {
  messenger->showSnack(snack("first"));
  const MessageHandle waiting = messenger->showSnack(snack("second"));
  waiting.close();
  EXPECT_EQ(reason(waiting), SnackClose::Hidden);
  // The time of "first" is up here. Had "second" stayed in the queue, it would appear now.
  timers.advance(4s);
  EXPECT_TRUE(onScreen().isEmpty());
}

TEST_F(MessengerTest, ClearingRemovesWhatIsShownAndWhatWaits) {
  const MessageHandle a = messenger->showSnack(snack("a"));
  const MessageHandle b = messenger->showSnack(snack("b"));
  const MessageHandle banner =
      messenger->showBanner({QStringLiteral("Offline"), Icon::CloudOff, {}});
  messenger->clearAll();
  // clearAll() reports Removed for shown and waiting messages alike, while closing through a
  // handle reports Hidden.
  EXPECT_EQ(reason(a), SnackClose::Removed);
  EXPECT_EQ(reason(b), SnackClose::Removed);
  EXPECT_EQ(reason(banner), SnackClose::Removed);
  EXPECT_TRUE(onScreen().isEmpty());
  EXPECT_EQ(messenger->currentBannerWidget(), nullptr);
  timers.advance(10s);
  EXPECT_TRUE(onScreen().isEmpty());
}

TEST_F(MessengerTest, SnackBarsFloatAboveTheContentAtTheBottomCentre) {
  // Made after the host and destroyed before it, at the end of the test, so it takes itself off
  // the host's children and is not deleted twice.
  QWidget content(&host);
  content.setGeometry(host.rect());
  content.show();
  messenger->showSnack(snack("Saved"));
  QWidget* bar = messenger->currentSnackWidget();
  ASSERT_NE(bar, nullptr);
  const QRect g = bar->geometry();
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1: 600 - 16 - 1 = 583
  // leaves 16 free rows below the bar.
  EXPECT_EQ(g.bottom(), host.height() - 16 - 1);
  // The centre of an even width rounds down. A bar 400 wide spans 250 to 649, and (250 + 649) / 2
  // is 449, one less than 450.
  EXPECT_EQ(g.center().x(), host.width() / 2 - (g.width() % 2 == 0 ? 1 : 0));
  EXPECT_LE(g.width(), 600);
  EXPECT_TRUE(bar->isVisible());
  // Stacked above the page that fills the window.
  EXPECT_EQ(host.childAt(g.center()) == &content, false);
}

// A snack bar that would cover a marked control (the reply buttons under a short message, the
// floating compose button) floats above it; a marked control too tall to clear, or one beside
// the bar, leaves the bar where it was.
TEST_F(MessengerTest, ASnackBarKeepsClearOfMarkedControls) {
  struct Case {
    const char* name;
    QRect control;
    bool lifted;
  };
  // Unlifted, the bar ends at row 583. The first control starts at 540, so the bar must end at
  // 531, 8 px above it. The second starts at x 820, while a centred bar of at most 600 px ends by
  // 749. The third starts at y 24, which leaves only 16 px above it after the gap of 8, too little
  // for a bar.
  for (const Case& c : {Case{"reply buttons under the bar", QRect(300, 540, 300, 40), true},
                        Case{"a control beside the bar", QRect(820, 540, 56, 40), false},
                        Case{"a panel in front of the page", QRect(40, 24, 820, 552), false}}) {
    SCOPED_TRACE(c.name);
    QWidget control(&host);
    control.setGeometry(c.control);
    control.setProperty(kKeepClearOfSnacks, true);
    control.show();
    messenger->replaceSnack(snack("Archived"));
    QWidget* bar = messenger->currentSnackWidget();
    ASSERT_NE(bar, nullptr);
    if (c.lifted) {
      EXPECT_FALSE(bar->geometry().intersects(control.geometry()));
      EXPECT_EQ(bar->geometry().bottom() + 1 + 8, control.geometry().top());
    } else {
      EXPECT_EQ(bar->geometry().bottom(), host.height() - 16 - 1);
    }
    // Each round needs a bar placed afresh, since its control lives only until the end of the loop
    // body.
    messenger->clearSnacks();
  }
}

// A panel in front of the page learns how much of its bottom the bar takes (with the bar's own
// 16 px above it), and when that changes; a widget beside the bar or in another window takes none.
TEST_F(MessengerTest, APanelLearnsTheRoomTheSnackBarTakes) {
  QWidget panel(&host);
  panel.setGeometry(0, 0, 900, 600);
  panel.show();
  QWidget beside(&host);
  // It covers x 0 to 99. A centred bar no wider than 600 starts at 150 or later, so the two never
  // meet.
  beside.setGeometry(0, 0, 100, 600);
  beside.show();
  QWidget elsewhere;
  elsewhere.resize(900, 600);
  int moved = 0;
  QObject::connect(messenger.get(), &Messenger::snackMoved, [&] { ++moved; });
  EXPECT_EQ(snackRoom(&panel), 0);

  messenger->showSnack(snack("Archived"));
  const QRect bar = messenger->snackRect();
  ASSERT_FALSE(bar.isEmpty());
  EXPECT_EQ(moved, 1);
  // The room runs from 16 px above the bar down to the panel's bottom edge. For a bar 48 high, its
  // top is at 536 and the room is 600 - 536 + 16 = 80.
  EXPECT_EQ(snackRoom(&panel), 600 - bar.top() + 16);
  EXPECT_EQ(snackRoom(&beside), 0);
  EXPECT_EQ(snackRoom(&elsewhere), 0);

  host.resize(900, 500);
  // At least 2, because one resize may place the bar more than once.
  EXPECT_GE(moved, 2);
  EXPECT_EQ(messenger->snackRect().bottom(), 500 - 16 - 1);
  messenger->hideCurrentSnack();
  EXPECT_TRUE(messenger->snackRect().isEmpty());
  EXPECT_EQ(snackRoom(&panel), 0);
}

TEST_F(MessengerTest, BannersShowOneAtATimeAndRunTheirActions) {
  int retried = 0;
  const MessageHandle first =
      messenger->showBanner({QStringLiteral("Connection lost"),
                             Icon::CloudOff,
                             {{QStringLiteral("Retry"), [&] { ++retried; }}}});
  const MessageHandle second = messenger->showBanner({QStringLiteral("Second"), Icon::None, {}});
  ASSERT_NE(messenger->currentBannerWidget(), nullptr);
  EXPECT_EQ(messenger->currentBannerWidget()->accessibleName(), u"Connection lost");
  auto* retry = messenger->currentBannerWidget()->findChild<QPushButton*>();
  ASSERT_NE(retry, nullptr);
  QTest::mouseClick(retry, Qt::LeftButton);
  EXPECT_EQ(retried, 1);
  // Running Retry did not close the banner: it is still open to be closed here, and its reason
  // becomes Hidden, not Action.
  first.close();
  EXPECT_EQ(reason(first), SnackClose::Hidden);
  EXPECT_EQ(messenger->currentBannerWidget()->accessibleName(), u"Second");
  EXPECT_FALSE(second.closed().isSettled());
}

// A banner stands above the page, so Tab reaches its buttons before the page's, although the
// banner is made after them.
TEST_F(MessengerTest, ABannersButtonsComeBeforeThePageInTabOrder) {
  auto* layout = new QVBoxLayout(&host);
  auto* page = new QWidget(&host);
  auto* pageButton = new QPushButton(QStringLiteral("Back"), page);
  layout->addWidget(page);
  // A child added to a window that is already visible stays hidden until it is shown, and the walk
  // below skips hidden widgets.
  page->show();
  layout->insertWidget(0, messenger->bannerArea());
  const MessageHandle banner = messenger->showBanner(
      {QStringLiteral("Not sent"), Icon::None,
       {{QStringLiteral("Open outbox"), [] {}}, {QStringLiteral("Dismiss"), [] {}}}});
  QList<QWidget*> chain;
  // The focus chain is a ring, so the walk ends when it is back at the host. The chain also holds
  // labels and containers; only visible widgets that accept Tab are kept, which makes the
  // positions 0, 1 and 2 meaningful.
  for (QWidget* w = host.nextInFocusChain(); w != &host; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible()) chain << w;
  const auto buttons = messenger->currentBannerWidget()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 2);
  ASSERT_GE(chain.indexOf(pageButton), 0);
  EXPECT_EQ(chain.indexOf(buttons[0]), 0);
  EXPECT_EQ(chain.indexOf(buttons[1]), 1);
  EXPECT_EQ(chain.indexOf(pageButton), 2);
  banner.close();
}

TEST_F(MessengerTest, TheNearestMessengerIsTheWindowsOwnElseTheApplications) {
  QWidget other;
  Messenger appLevel(&other, timers);
  Messenger::setApp(&appLevel);
  QWidget child(&host);
  QWidget stray;
  EXPECT_EQ(Messenger::of(&child), messenger.get());
  EXPECT_EQ(Messenger::of(&stray), &appLevel);
  // The application's messenger is a static setting and `appLevel` is a local object, so it must
  // be unset before the test ends.
  Messenger::setApp(nullptr);
  EXPECT_EQ(Messenger::of(&stray), nullptr);
}

// A snack bar that comes while a dialog is open stays under its scrim, whether it comes after
// the dialog or moves while it is open.
TEST_F(MessengerTest, ASnackBarStaysBelowAnOpenDialog) {
  DialogSpec spec;
  spec.title = QStringLiteral("Delete forever?");
  spec.buttons = {{QStringLiteral("Cancel"), ButtonVariant::Text, kCancel}};
  const OverlayHandle dialog = showDialog(&host, spec);
  QWidget* scrim = dialog.panel()->parentWidget();
  // Siblings are painted in the order of children(), so a lower index means further back. A null
  // snack widget would give index -1 and pass as "below", which is why the test first asserts that
  // the bar exists.
  const auto below = [&] {
    const QObjectList order = host.children();  // lowest first
    return order.indexOf(messenger->currentSnackWidget()) < order.indexOf(scrim);
  };
  messenger->showSnack(snack("Saved"));
  ASSERT_NE(messenger->currentSnackWidget(), nullptr);
  EXPECT_TRUE(below());
  host.resize(1000, 640);  // the bar is placed again
  QCoreApplication::processEvents();
  EXPECT_TRUE(below());
  const QPoint middle = messenger->currentSnackWidget()->geometry().center();
  // childAt() answers the topmost widget at that point, so a click on the bar would land on the
  // scrim.
  EXPECT_EQ(host.childAt(middle), scrim);
  dialog.close();
}

}  // namespace
}  // namespace qp::ui
