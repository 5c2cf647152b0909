// The connection banner: shown after 2 seconds of trouble on the event stream, never for a
// shorter drop, with its retry; gone at once when the stream is back.
#include "core/providers/events_providers.h"
#include "core/providers/retry_policy.h"
#include "core/theme/quillpost_theme.h"
#include "features/mailbox/connection_banner.h"
#include "helpers/screenshot.h"
#include "mailbox_fixture.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/theme_controller.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

using State = EventsConnectionState;

// Against the fake server: its stream is dropped and its upgrades refused or accepted.
class ConnectionBannerTest : public MailboxFixture {
 protected:
  void SetUp() override {
    MailboxFixture::SetUp();
    startSignedIn();
    client = scope().read(eventsClientProvider);
    banner = new ConnectionBanner(scope(), window.get());
    banner->resize(window->width(), 0);
    banner->show();
  }
  bool stateIs(State state) {
    return spinUntil([&] { return client->connectionState() == state; });
  }
  // Lets the pause before the next attempt run out and waits until the server refused it.
  void refusedAttemptAfter(int ms) {
    const int attempts = events->upgradeAttempts();
    advance(ms);
    ASSERT_TRUE(spinUntil([&] {
      return events->upgradeAttempts() == attempts + 1 &&
             client->connectionState() == State::Disconnected;
    }));
  }

  std::shared_ptr<EventsClient> client;
  ConnectionBanner* banner = nullptr;
};

TEST_F(ConnectionBannerTest, ShowsAfterTwoSecondsOfTroubleWithRetryAndGoesOnReconnection) {
  EXPECT_EQ(banner->shownState(), std::nullopt);
  events->refuseUpgrades(503);
  events->dropStream();
  ASSERT_TRUE(stateIs(State::Disconnected));
  // Each attempt changes the state and starts the 2 seconds again: the pauses of 1 and 2
  // seconds are too short, the one of 4 seconds is not.
  refusedAttemptAfter(1000);
  refusedAttemptAfter(2000);
  EXPECT_EQ(banner->shownState(), std::nullopt);
  advance(1999);
  EXPECT_EQ(banner->shownState(), std::nullopt);
  advance(1);
  EXPECT_EQ(banner->shownState(), State::Disconnected);
  EXPECT_EQ(banner->text(), u"Offline. Showing saved mail."_s);
  ASSERT_TRUE(banner->retryButton()->isVisibleTo(banner));

  // Retry tries at once, without waiting for the next scheduled attempt.
  events->refuseUpgrades(0);
  const int connections = events->connections();
  QTest::mouseClick(banner->retryButton(), Qt::LeftButton);
  EXPECT_EQ(banner->shownState(), State::Connecting);
  EXPECT_EQ(banner->text(), u"Reconnecting to your server\u2026"_s);
  EXPECT_FALSE(banner->retryButton()->isVisibleTo(banner));
  ASSERT_TRUE(events->waitForConnections(connections + 1));
  ASSERT_TRUE(stateIs(State::Connected));
  EXPECT_EQ(banner->shownState(), std::nullopt);
  EXPECT_TRUE(spinUntil([&] { return banner->height() == 0; }));
}

TEST_F(ConnectionBannerTest, SigningOutHidesItAndRetryThenDoesNothing) {
  events->refuseUpgrades(503);
  events->dropStream();
  ASSERT_TRUE(stateIs(State::Disconnected));
  refusedAttemptAfter(1000);
  refusedAttemptAfter(2000);
  advance(2000);
  ASSERT_EQ(banner->shownState(), State::Disconnected);
  auto* retry = banner->retryButton();
  await(session().logout());
  EXPECT_TRUE(spinUntil([&] { return !banner->shownState(); }));
  const int attempts = events->upgradeAttempts();
  retry->click();  // a click that was already on its way
  advance(60'000);
  EXPECT_EQ(events->upgradeAttempts(), attempts);
}

TEST_F(ConnectionBannerTest, ADropRepairedWithinTwoSecondsNeverShowsIt) {
  events->dropStream();
  ASSERT_TRUE(stateIs(State::Disconnected));
  advance(1000);  // the first attempt, accepted
  ASSERT_TRUE(stateIs(State::Connected));
  advance(10'000);
  EXPECT_EQ(banner->shownState(), std::nullopt);
  EXPECT_EQ(banner->height(), 0);
}

// The banner's own timing, on a connection state the test sets.
class ConnectionBannerTiming : public testing::Test {
 protected:
  ConnectionBannerTiming()
      : scope({eventsConnectionProvider.overrideWith(
                  [this](state::Ref&, state::Emitter<State> emit) { emitter = emit; })},
              retryPolicy, &timers) {
    window.resize(640, 120);
    banner = new ConnectionBanner(scope, &window);
    banner->resize(640, 0);
    window.show();
  }
  void set(State state) { emitter->emit(state); }
  void advance(int ms) { timers.advance(std::chrono::milliseconds(ms)); }

  FakeTimerService timers;
  state::Scope scope;
  std::optional<state::Emitter<State>> emitter;
  QWidget window;
  ConnectionBanner* banner = nullptr;
};

TEST_F(ConnectionBannerTiming, TheLastChangeStartsTheTwoSeconds) {
  ASSERT_TRUE(emitter.has_value());
  set(State::Connecting);
  advance(1500);
  set(State::Disconnected);
  advance(1999);
  EXPECT_EQ(banner->shownState(), std::nullopt);
  advance(1);
  EXPECT_EQ(banner->shownState(), State::Disconnected);
  EXPECT_EQ(banner->text(), u"Offline. Showing saved mail."_s);
}

TEST_F(ConnectionBannerTiming, WhileShownANewStateShowsAtOnce) {
  set(State::Connecting);
  advance(2000);
  ASSERT_EQ(banner->shownState(), State::Connecting);
  EXPECT_EQ(banner->text(), u"Reconnecting to your server\u2026"_s);
  EXPECT_FALSE(banner->retryButton()->isVisibleTo(banner));
  set(State::Disconnected);
  EXPECT_EQ(banner->shownState(), State::Disconnected);
  EXPECT_TRUE(banner->retryButton()->isVisibleTo(banner));
  // A failed holder keeps the state it held: still offline.
  emitter->fail(std::make_exception_ptr(std::runtime_error("gone")));
  EXPECT_EQ(banner->shownState(), State::Disconnected);
  set(State::Connected);
  EXPECT_EQ(banner->shownState(), std::nullopt);
  EXPECT_EQ(banner->text(), QString());
}

TEST_F(ConnectionBannerTiming, ScreenReadersHearEachStateItShows) {
  int heard = 0;
  ui::setAnnouncementObserver([&](QWidget* w) { heard += w == banner ? 1 : 0; });
  const auto quiet = qScopeGuard([] { ui::setAnnouncementObserver({}); });
  set(State::Connecting);
  EXPECT_EQ(heard, 0);  // not yet shown
  advance(2000);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(banner->accessibleName(), u"Reconnecting to your server\u2026"_s);
  set(State::Disconnected);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(banner->accessibleName(), u"Offline. Showing saved mail."_s);
}

TEST_F(ConnectionBannerTiming, ABannerGoneWhileWaitingLeavesNoTimer) {
  set(State::Disconnected);
  ASSERT_FALSE(timers.pendingDelays().empty());
  delete banner;
  EXPECT_TRUE(timers.pendingDelays().empty());
  advance(5000);  // nothing fires into the deleted banner
}

TEST_F(ConnectionBannerTiming, PicturesOfBothStatesInBothThemes) {
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  const auto plain = qScopeGuard([&] {
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  });
  window.setAutoFillBackground(true);
  for (const State state : {State::Connecting, State::Disconnected}) {
    set(state);
    advance(2000);
    const auto* growing = banner->findChild<QVariantAnimation*>();
    ASSERT_TRUE(spinUntil([&] {
      return banner->height() > 0 && growing->state() == QAbstractAnimation::Stopped;
    }));
    for (const bool dark : {false, true}) {
      look.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
      QApplication::processEvents();
      writeScreenshot(banner, u"connection-banner-"_s +
                                  (state == State::Connecting ? u"connecting-"_s : u"offline-"_s) +
                                  (dark ? u"dark"_s : u"light"_s));
    }
  }
}

}  // namespace
}  // namespace qp::test
