/*
 * Drives an EventsClient through revocation, background absences, retries by hand, hanging
 * openings, closing, and listeners that call back into it. Connections are real sockets, while the
 * client's timers and clock move only when a test advances them, so tests alternate between
 * advancing time and spinning until a state or a server count is reached. What the client
 * publishes lands in one log, which shows its order. Where nothing more may happen, time is
 * usually moved past any pending pause and settle() called before attempts are counted, so that a
 * stray opening would show.
 */
#include "core/api/events_client.h"

#include <gtest/gtest.h>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>

#include "events_test_support.h"

namespace qp {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::EventsClientTest;
using test::Json;
using test::Log;

using test::connected;
using test::connecting;
using test::disconnected;

// --- Revocation -------------------------------------------------------------------------------

class RevocationTest : public EventsClientTest, public ::testing::WithParamInterface<bool> {};

// Revoked by a 401 upgrade (false) or a 4401 close (true): onRevoked once, and nothing ever
// opens again, whatever asks.
TEST_P(RevocationTest, RevokedClientNeverOpensAgain) {
  if (GetParam()) {
    openStream();
    events.closeStream(4401);
  } else {
    events.refuseUpgrades(401);
    startClient();
  }
  ASSERT_TRUE(waitForState(disconnected));
  // Taken before the calls below, so that any opening they cause shows as a difference.
  const int attempts = events.upgradeAttempts();
  EXPECT_EQ(revocations, 1);
  EXPECT_TRUE(client->isRevoked());

  events.refuseUpgrades(0);
  client->start();
  client->reconnectNow();
  client->backgrounded();
  // Long enough to run a reopen left pending, and to make the return below count as a long
  // absence.
  advance(10min);
  client->foregrounded();
  ASSERT_TRUE(settle());
  EXPECT_EQ(events.upgradeAttempts(), attempts);
  EXPECT_EQ(revocations, 1);
  EXPECT_EQ(count("revoked"), 1);
  EXPECT_EQ(client->connectionState(), disconnected);
}

INSTANTIATE_TEST_SUITE_P(Ways, RevocationTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Close4401" : "Upgrade401"; });

// The count of zero holds only if the client publishes the disconnected state before it reports
// the revocation, and notices in between that it was closed. The end of the streams is still
// announced, once.
TEST_F(EventsClientTest, RevocationIsNotReportedWhenAListenerClosedTheClientFirst) {
  events.refuseUpgrades(401);
  makeClient();
  QObject::connect(client.get(), &EventsClient::connectionStateChanged, client.get(),
                   [this](EventsConnectionState state) {
                     if (state == disconnected) client->close().detach();
                   });
  client->start();
  ASSERT_TRUE(waitForState(disconnected));
  EXPECT_EQ(revocations, 0);
  EXPECT_EQ(streamsClosed, 1);
}

// --- Background and foreground ----------------------------------------------------------------

struct AbsenceCase {
  const char* name;
  bool pongs;         // the server answers every ping
  milliseconds away;  // from backgrounded() to foregrounded(), starting 10 s after the opening
  bool reconnected;   // one reconnected event on return
  int streams;        // streams opened in all
};

// The limit for announcing an absence lies between the 59 s and 61 s cases. A live stream is kept
// however long the absence, so only the announcement differs; the silent one is replaced after 45
// s, and its single reconnected event comes from the reopening, not from the length of the
// absence.
class AbsenceTest : public EventsClientTest, public ::testing::WithParamInterface<AbsenceCase> {};

TEST_P(AbsenceTest, ReturnAnnouncesLongAbsenceAndReopensSilentStream) {
  const AbsenceCase& c = GetParam();
  events.setAutoPong(c.pongs);
  openStream();
  advanceWithPongs(10s);
  client->backgrounded();
  advanceWithPongs(c.away);
  // Leaves only what the return itself publishes to be counted.
  log.clear();
  client->foregrounded();
  if (c.streams > 1) {
    ASSERT_TRUE(waitForState(connected));
    // The client's state alone does not tell the new stream from the old one; the server's total
    // of connections does.
    ASSERT_TRUE(events.waitForConnections(c.streams));
  }
  ASSERT_TRUE(settle());
  EXPECT_EQ(count("event reconnected"), c.reconnected ? 1 : 0);
  EXPECT_EQ(events.connections(), c.streams);
  EXPECT_EQ(client->connectionState(), connected);
}

INSTANTIATE_TEST_SUITE_P(
    Absences, AbsenceTest,
    ::testing::Values(AbsenceCase{"LiveStreamAway61s", true, 61s, true, 1},
                      AbsenceCase{"LiveStreamAway59s", true, 59s, false, 1},
                      AbsenceCase{"LiveStreamAwayTenMinutes", true, 10min, true, 1},
                      // Back at 55 s: silent for more than 50 s, before the ping at 75 s saw it.
                      AbsenceCase{"SilentStreamAway45s", false, 45s, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The return comes 40 + 21 = 61 s after the first backgrounding but only 21 s after the second. It
// is announced, so a repeated backgrounded() must not restart the measure.
TEST_F(EventsClientTest, AbsenceCountsFromTheFirstBackgrounding) {
  events.setAutoPong(true);
  openStream();
  client->backgrounded();
  advanceWithPongs(40s);
  client->backgrounded();
  advanceWithPongs(21s);
  client->foregrounded();
  EXPECT_EQ(count("event reconnected"), 1);
  // Each return takes the time afresh.
  advanceWithPongs(30s);
  // No backgrounded() came in between, and 91 s have passed since the first one: a start time kept
  // beyond the earlier return would announce a second absence here.
  client->foregrounded();
  EXPECT_EQ(count("event reconnected"), 1);
}

TEST_F(EventsClientTest, ReturnWhileDisconnectedOpensAtOnceWithTheBackoffReset) {
  events.refuseUpgrades(403);
  startClient();
  for (const milliseconds pause : {1s, 2s, 4s, 8s, 16s}) {
    // The next pause is scheduled only once the refusal has arrived; time advanced before that
    // would not count towards it.
    ASSERT_TRUE(waitForState(disconnected));
    advance(pause);
  }
  // One attempt from the start and one after each of the five pauses.
  ASSERT_TRUE(waitForAttempts(6));
  ASSERT_TRUE(waitForState(disconnected));
  // Doubling would give 32 s after 16 s; the pause is capped at 30 s.
  ASSERT_EQ(timers.pendingDelays(), std::vector<milliseconds>{30s});

  client->backgrounded();
  client->foregrounded();
  // No time has been advanced since the return, so the seventh attempt cannot come from the 30 s
  // timer.
  ASSERT_TRUE(waitForAttempts(7));
  ASSERT_TRUE(waitForState(disconnected));
  // A single entry: the 30 s timer is gone and the pauses start over from 1 s.
  EXPECT_EQ(timers.pendingDelays(), std::vector<milliseconds>{1s});
}

// --- Retry by hand ----------------------------------------------------------------------------

TEST_F(EventsClientTest, ReconnectNowWhileConnectedDoesNothing) {
  openStream();
  client->reconnectNow();
  ASSERT_TRUE(events.sync());
  EXPECT_EQ(events.upgradeAttempts(), 1);
  EXPECT_EQ(log, (Log{"connecting", "connected"}));
}

TEST_F(EventsClientTest, ReconnectNowAfterADropOpensAtOnceAndAnnouncesIt) {
  openStream();
  events.closeStream(1000);
  ASSERT_TRUE(waitForState(disconnected));
  client->reconnectNow();
  ASSERT_TRUE(waitForState(connected));
  // Skips the two entries written by openStream(). The event must follow the connected state, so
  // that a listener reacting to it finds the stream open.
  EXPECT_EQ(Log(log.begin() + 2, log.end()),
            (Log{"disconnected", "connecting", "connected", "event reconnected"}));
  // Only the ping timer is left: the reopen scheduled by the drop was cancelled, not left to fire
  // on the new stream.
  EXPECT_EQ(timers.pendingDelays(), std::vector<milliseconds>{EventsClient::pingInterval});
}

// A server that accepts the connection and never answers the upgrade.
class SilentListener {
 public:
  SilentListener() {
    // With no port given the system picks a free one, which url() reads back.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) sockets_.push_back(socket);
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
  int connections() const { return int(sockets_.size()); }
  // Sockets are never taken out of the list, so connections() counts all that were accepted while
  // this counts those still connected. The server owns them as its children, which keeps the
  // pointers valid as long as it lives.
  int open() const {
    return int(std::count_if(sockets_.begin(), sockets_.end(), [](QTcpSocket* s) {
      return s->state() == QAbstractSocket::ConnectedState;
    }));
  }

 private:
  QTcpServer server_;
  std::vector<QTcpSocket*> sockets_;
};

TEST_F(EventsClientTest, ReconnectNowAbandonsAHangingOpening) {
  SilentListener listener;
  makeClient(listener.url());
  client->start();
  ASSERT_TRUE(test::spinUntil([&] { return listener.connections() == 1; }));
  client->reconnectNow();
  // Two accepted but one still connected: the first opening was dropped, not left beside the
  // second.
  ASSERT_TRUE(test::spinUntil([&] { return listener.connections() == 2 && listener.open() == 1; }));
  // Replacing one opening by another is no change of state, so neither a disconnected nor a second
  // connecting is published.
  EXPECT_EQ(log, (Log{"connecting"}));
  EXPECT_EQ(client->connectionState(), connecting);
}

TEST_F(EventsClientTest, OpeningThatHangsThirtySecondsIsADrop) {
  SilentListener listener;
  makeClient(listener.url());
  client->start();
  ASSERT_TRUE(test::spinUntil([&] { return listener.connections() == 1; }));
  // One millisecond short of the limit, so the next step pins it at exactly 30 s.
  advance(29'999ms);
  EXPECT_EQ(client->connectionState(), connecting);
  advance(1ms);
  EXPECT_EQ(client->connectionState(), disconnected);
  ASSERT_TRUE(test::spinUntil([&] { return listener.open() == 0; }));
  // A hanging opening is retried like any other drop, after the first pause of 1 s.
  advance(1s);
  ASSERT_TRUE(test::spinUntil([&] { return listener.connections() == 2; }));
  EXPECT_EQ(log, (Log{"connecting", "disconnected", "connecting"}));
}

// --- Closing ----------------------------------------------------------------------------------

TEST_F(EventsClientTest, CloseStopsEverythingAndEndsBothStreams) {
  openStream();
  auto closing = client->close();
  EXPECT_NO_THROW(test::await(closing));
  EXPECT_EQ(log, (Log{"connecting", "connected", "disconnected"}));
  EXPECT_EQ(streamsClosed, 1);
  EXPECT_EQ(timers.activeCount(), 0u);
  ASSERT_TRUE(events.waitForStreamClosed());

  // After close() each of these calls must leave the counts and the log as they were, even with
  // ten minutes for a timer to fire.
  client->start();
  client->reconnectNow();
  client->backgrounded();
  client->foregrounded();
  advance(10min);
  // A second close() must also complete, without announcing the end of the streams again.
  auto again = client->close();
  EXPECT_NO_THROW(test::await(again));
  ASSERT_TRUE(settle());
  EXPECT_EQ(events.upgradeAttempts(), 1);
  EXPECT_EQ(events.pings(), 0);
  EXPECT_EQ(streamsClosed, 1);
  EXPECT_EQ(log.size(), 3);
  EXPECT_EQ(revocations, 0);
}

TEST_F(EventsClientTest, CloseCancelsAPendingReopen) {
  openStream();
  events.dropStream();
  ASSERT_TRUE(waitForState(disconnected));
  auto closing = client->close();
  EXPECT_NO_THROW(test::await(closing));
  EXPECT_EQ(timers.activeCount(), 0u);
  // Well past the 1 s after which the dropped stream would have been reopened.
  advance(1min);
  ASSERT_TRUE(settle());
  EXPECT_EQ(events.upgradeAttempts(), 1);
  EXPECT_EQ(log, (Log{"connecting", "connected", "disconnected"}));
}

TEST_F(EventsClientTest, CloseDuringAnOpeningIgnoresItsLateResult) {
  makeClient();
  client->start();
  // No events are processed between start() and here, so the outcome of the upgrade can only
  // arrive after the closing.
  auto closing = client->close();
  EXPECT_NO_THROW(test::await(closing));
  ASSERT_TRUE(settle());
  EXPECT_EQ(log, (Log{"connecting", "disconnected"}));
  EXPECT_EQ(client->connectionState(), disconnected);
}

// --- Listeners that act from inside a signal --------------------------------------------------

TEST_F(EventsClientTest, ListenerClosingTheClientInsideAFrameStopsDelivery) {
  openStream();
  // Qt calls slots in the order they were connected, so the fixture has logged the event before
  // this listener closes the client. The second event, already on its way, must not be delivered.
  QObject::connect(client.get(), &EventsClient::eventReceived, client.get(),
                   [this](const ServerEventPtr&) { client->close().detach(); });
  events.sendEvent(Json{{"type", "counts.changed"}});
  events.sendEvent(Json{{"type", "message.deleted"}, {"data", {{"id", "m2"}}}});
  ASSERT_TRUE(waitForState(disconnected));
  ASSERT_TRUE(events.waitForStreamClosed());
  EXPECT_EQ(log, (Log{"connecting", "connected", "event counts.changed", "disconnected"}));
}

TEST_F(EventsClientTest, ListenerDestroyingTheClientInsideAFrameIsSafe) {
  openStream();
  QObject::connect(client.get(), &EventsClient::eventReceived, client.get(),
                   [this](const ServerEventPtr&) { client.reset(); });
  events.sendEvent(Json{{"type", "counts.changed"}});
  events.sendEvent(Json{{"type", "counts.changed"}});
  // Waits on the pointer itself, since waitForState() can never succeed without a client.
  ASSERT_TRUE(test::spinUntil([&] { return !client; }));
  ASSERT_TRUE(events.waitForStreamClosed());
  EXPECT_EQ(count("event counts.changed"), 1);
}

// The listener reopens while the client is still publishing the drop. Once the signal returns, the
// client must see that an opening is under way and not schedule its own.
TEST_F(EventsClientTest, ListenerRetryingInsideTheDropSchedulesNoSecondReopen) {
  openStream();
  bool dropped = false;
  QObject::connect(client.get(), &EventsClient::connectionStateChanged, client.get(),
                   [this, &dropped](EventsConnectionState state) {
                     if (state != disconnected) return;
                     dropped = true;
                     client->reconnectNow();
                   });
  events.closeStream(1000);
  // Connected already before the close arrives: wait for the drop, then the new stream.
  ASSERT_TRUE(test::spinUntil([&] { return dropped; }));
  ASSERT_TRUE(waitForState(connected));
  ASSERT_TRUE(events.waitForConnections(2));
  advance(1min);
  ASSERT_TRUE(settle());
  // The first opening and the one by hand; a reopen scheduled as well would have made a third
  // within the minute.
  EXPECT_EQ(events.upgradeAttempts(), 2);
}

}  // namespace
}  // namespace qp
