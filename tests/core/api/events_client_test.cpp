/*
 * Drives EventsClient against a fake event server over a real socket while a fake timer service
 * supplies both its timers and its clock, so minutes of silence or back-off pass at once. A
 * typical test opens a stream, lets the server send, close, drop or refuse, moves the time with
 * advance, and compares the log of states and events in order. Socket traffic does not follow the
 * fake clock, so the tests wait for a state, a connection count or a sync before they check
 * results or move the time on. The address and failure-text tests need no server at all.
 */
#include "core/api/events_client.h"

#include <gtest/gtest.h>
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

// --- The stream's address ------------------------------------------------------------------

struct UriCase {
  const char* server;
  const char* token;
  const char* expected;
};

class EventsUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(EventsUriTest, BuildsTheStreamAddressUnderTheApiBase) {
  const UriCase& c = GetParam();
  const QUrl uri =
      EventsClient::eventsUriFor(QUrl(QString::fromUtf8(c.server)), QString::fromUtf8(c.token));
  EXPECT_EQ(uri.toString(QUrl::FullyEncoded).toStdString(), c.expected);
}

// The scheme follows the server's, http to ws and https to wss, and a port or sub-path is kept in
// front of /api/v1/events.
INSTANTIATE_TEST_SUITE_P(
    Addresses, EventsUriTest,
    ::testing::Values(
        UriCase{"http://127.0.0.1:8080", "abc", "ws://127.0.0.1:8080/api/v1/events?token=abc"},
        UriCase{"https://mail.example.org", "abc",
                "wss://mail.example.org/api/v1/events?token=abc"},
        UriCase{"https://mail.example.org/sub", "abc",
                "wss://mail.example.org/sub/api/v1/events?token=abc"},
        UriCase{"https://mail.example.org:8443/a/b", "t",
                "wss://mail.example.org:8443/a/b/api/v1/events?token=t"},
        // The token travels form-encoded: a blank is "+", a "+" or "&" cannot split it.
        UriCase{"http://h", "a b+c&d=e/f~g.h",
                "ws://h/api/v1/events?token=a+b%2Bc%26d%3De%2Ff~g.h"}));

struct UpgradeTextCase {
  const char* text;
  bool unauthorized;
};

class UnauthorizedUpgradeTest : public ::testing::TestWithParam<UpgradeTextCase> {};

TEST_P(UnauthorizedUpgradeTest, SeesAnHttp401AnswerInTheFailureText) {
  EXPECT_EQ(EventsClient::isUnauthorizedUpgrade(QString::fromUtf8(GetParam().text)),
            GetParam().unauthorized);
}

// Letter case does not matter, as both "http" and "HTTP" match, but 401 must end as a number of
// its own: a digit, a letter or an underscore right after it makes it something else.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnauthorizedUpgradeTest,
    ::testing::Values(
        // What Qt's WebSocket reports for a refused upgrade.
        UpgradeTextCase{"QWebSocketPrivate::processHandshake: Unhandled http status code: 401 "
                        "(Unauthorized).",
                        true},
        UpgradeTextCase{"HTTP status code: 401", true},
        UpgradeTextCase{"QWebSocketPrivate::processHandshake: Unhandled http status code: 403 "
                        "(Forbidden).",
                        false},
        UpgradeTextCase{"HTTP status code: 4011", false},
        UpgradeTextCase{"HTTP status code: 401x", false},
        UpgradeTextCase{"HTTP status code: 401_", false},
        UpgradeTextCase{"The remote host closed the connection", false}));

// --- Opening ----------------------------------------------------------------------------------

TEST_F(EventsClientTest, FirstOpeningPublishesConnectingAndConnectedOnly) {
  startClient();
  ASSERT_TRUE(waitForState(connected));
  ASSERT_TRUE(events.waitForConnections(1));
  // A first opening has no "event reconnected"; that event follows "connected" only when a stream
  // comes back.
  EXPECT_EQ(log, (Log{"connecting", "connected"}));
  EXPECT_EQ(events.lastUpgradePath(), QByteArray("/api/v1/events"));
  EXPECT_EQ(events.lastUpgradeQuery(), QByteArray("token=secret-token"));
}

TEST_F(EventsClientTest, StartWhileOpenOrPendingOpensNothingMore) {
  startClient();
  // This second start falls while the first opening is still under way, the one after the wait
  // while the stream is open. Neither may add an upgrade attempt.
  client->start();
  ASSERT_TRUE(waitForState(connected));
  client->start();
  ASSERT_TRUE(events.sync());
  EXPECT_EQ(events.upgradeAttempts(), 1);

  events.closeStream(1000);
  ASSERT_TRUE(waitForState(disconnected));
  client->start();  // a reopen is pending: start leaves it to the timer
  // The fake time is not moved here, so the pending reopen cannot fire; a second attempt could
  // only come from start itself.
  ASSERT_TRUE(settle());
  EXPECT_EQ(events.upgradeAttempts(), 1);
}

TEST(EventsClientSubPathTest, OpensUnderTheServersSubPath) {
  test::FakeServer server(nullptr, QStringLiteral("/mail"));
  test::FakeEvents events(server);
  ASSERT_TRUE(server.start());
  FakeTimerService timers;
  // The clock reads the same fake timers that run the client's delays, so measured silence and
  // fired timers agree.
  EventsClient client({}, server.serverUrl(), QStringLiteral("t"), timers,
                      [&] { return timers.now(); });
  client.start();
  ASSERT_TRUE(events.waitForConnections(1));
  EXPECT_EQ(events.lastUpgradePath(), QByteArray("/mail/api/v1/events"));
  // The server may count the connection before the client has handled the handshake's answer, so
  // the client's own state is waited for separately.
  EXPECT_TRUE(test::spinUntil([&] { return client.connectionState() == connected; }));
}

// --- Frames -----------------------------------------------------------------------------------

struct FrameCase {
  const char* name;
  // A byte array and not a C string, because the binary case begins with a zero byte that would
  // end a C string at once.
  QByteArray frame;
  bool binary;
  const char* published;  // the log line of the published event, or "" for none
  bool malformed;
};

class FrameTest : public EventsClientTest, public ::testing::WithParamInterface<FrameCase> {};

// Every frame, published or not, restarts the silence clock: a frame at 40 s carries the stream
// past the ping at 75 s that would drop a silent one, until the ping at 100 s.
TEST_P(FrameTest, EveryFrameRestartsTheSilenceClock) {
  const FrameCase& c = GetParam();
  openStream();
  advance(40s);
  c.binary ? events.sendBinary(c.frame) : events.sendText(c.frame);
  // The frame must be handled while the clock still reads 40 s; otherwise the silence would be
  // counted from a later time and the checks below would measure something else.
  ASSERT_TRUE(events.sync());

  Log expected{"connecting", "connected"};
  if (*c.published) expected.push_back(c.published);
  EXPECT_EQ(log, expected);
  EXPECT_EQ(logged(u"ignoring malformed frame"), c.malformed ? 1 : 0);

  advance(35s);  // 75 s: the last frame came 35 s ago
  EXPECT_EQ(client->connectionState(), connected);
  // The last frame came at 40 s, so the ping tick at 100 s finds 60 s of silence, more than the 50
  // s allowed.
  advance(25s);  // 100 s: 60 s of silence
  EXPECT_EQ(client->connectionState(), disconnected);
}

// An unknown type is still published, as "unknown", so a newer server does not count as sending
// malformed frames. Pong and binary frames are passed over silently. A known type whose data is
// missing or of the wrong kind is malformed.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTest,
    ::testing::Values(FrameCase{"Event", R"({"type":"message.deleted","data":{"id":"m1"}})", false,
                                "event message.deleted m1", false},
                      FrameCase{"UnknownKind", R"({"type":"future.kind","data":{"x":1}})", false,
                                "event unknown", false},
                      FrameCase{"Pong", R"({"type":"pong"})", false, "", false},
                      FrameCase{"Binary", QByteArray("\x00\x01", 2), true, "", false},
                      FrameCase{"NotJson", "not json", false, "", true},
                      FrameCase{"NotAnObject", "[1,2]", false, "", true},
                      FrameCase{"DataNotAnObject", R"({"type":"counts.changed","data":[]})", false,
                                "", true},
                      FrameCase{"MissingField", R"({"type":"message.deleted"})", false, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventsClientTest, MalformedFrameKeepsTheStreamAndLaterFramesArrive) {
  openStream();
  events.sendText("{");
  // Frames arrive in order, so once this valid event is in the log the broken one before it has
  // been dealt with.
  events.sendEvent(Json{{"type", "counts.changed"}});
  ASSERT_TRUE(events.sync());
  EXPECT_EQ(log, (Log{"connecting", "connected", "event counts.changed"}));
  EXPECT_EQ(events.connections(), 1);
}

// Frames carry mail: a malformed one is logged as malformed, never with any of its text.
TEST_F(EventsClientTest, AMalformedFrameIsLoggedWithoutItsContent) {
  openStream();
  const QByteArray secret = "Your biopsy results are ready";
  // Each frame fails in its own way: JSON cut off inside a string, well-formed JSON with an
  // incomplete message, an array in place of an object, plain text, and 300 nested brackets.
  const QByteArray frames[] = {
      QByteArray(R"({"type":"message.created","data":{"subject":")") + secret,
      QByteArray(R"({"type":"message.created","data":{"message":{"subject":")") + secret +
          QByteArray(R"("}}})"),
      QByteArray("[\"") + secret + QByteArray("\"]"),
      secret,
      QByteArray(300, '[') + secret,
  };
  for (const QByteArray& frame : frames) {
    events.sendText(frame);
  }
  events.sendEvent(Json{{"type", "counts.changed"}});
  ASSERT_TRUE(events.sync());
  EXPECT_EQ(log, (Log{"connecting", "connected", "event counts.changed"}));
  EXPECT_EQ(logged(u"ignoring malformed frame"), 5);
  // All captured lines are searched, not only those about malformed frames, so the text may not
  // leak through another message either.
  for (const QString& line : capture.lines()) {
    EXPECT_FALSE(line.contains(u"biopsy")) << line.toStdString();
  }
}

// --- Ping and silence -------------------------------------------------------------------------

TEST_F(EventsClientTest, SilentStreamDropsAtTheFirstPingPastFiftySecondsAndReopensOnce) {
  openStream();
  advance(25s);
  advance(25s);  // exactly 50 s of silence is not yet a drop
  ASSERT_TRUE(events.waitForPings(2));
  EXPECT_EQ(events.texts(), QStringList(2, QStringLiteral(R"({"type":"ping"})")));
  // This reaches 74.999 s. Silence is judged on the ping ticks, every 25 s, so the stream outlives
  // the 50 s limit until the tick at 75 s.
  advance(24'999ms);
  EXPECT_EQ(client->connectionState(), connected);
  advance(1ms);
  EXPECT_EQ(client->connectionState(), disconnected);
  ASSERT_TRUE(events.waitForStreamClosed());
  EXPECT_EQ(events.pings(), 2);  // no ping on the tick that drops

  // The first reopen waits one second after the drop: at 999 ms the attempt count is still 1, and
  // the next millisecond opens the second stream.
  advance(999ms);
  EXPECT_EQ(events.upgradeAttempts(), 1);
  advance(1ms);
  ASSERT_TRUE(waitForState(connected));
  EXPECT_EQ(log, (Log{"connecting", "connected", "disconnected", "connecting", "connected",
                      "event reconnected"}));

  // The closed socket of the dropped stream must not schedule a second reopen.
  events.setAutoPong(true);
  advanceWithPongs(5min);
  EXPECT_EQ(events.upgradeAttempts(), 2);
  EXPECT_EQ(client->connectionState(), connected);
}

TEST_F(EventsClientTest, PongsKeepTheStreamOpenIndefinitely) {
  events.setAutoPong(true);
  openStream();
  advanceWithPongs(30min);
  // 30 minutes are 1800 s, and one ping every 25 s makes 72.
  EXPECT_EQ(events.pings(), 72);
  EXPECT_EQ(events.connections(), 1);
  EXPECT_EQ(log, (Log{"connecting", "connected"}));
}

// --- Drops and back-off -----------------------------------------------------------------------

TEST_F(EventsClientTest, FailedOpeningsBackOffOneTwoFourEightSixteenThenThirty) {
  // The status must not be 401, which would end the reopening instead of starting the back-off.
  events.refuseUpgrades(403);
  startClient();
  ASSERT_TRUE(waitForAttempts(1));
  ASSERT_TRUE(waitForState(disconnected));

  // The pause doubles after each failure and is capped: 16 s would lead to 32 s, so it stays at 30
  // s from there on.
  const milliseconds pauses[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
  // The opening made by startClient is already the first attempt.
  int attempts = 1;
  for (const milliseconds pause : pauses) {
    SCOPED_TRACE(pause.count());
    // Comparing the whole list also shows that the reopen is the only timer pending: no ping timer
    // is left over and no reopen is scheduled twice.
    EXPECT_EQ(timers.pendingDelays(), std::vector<milliseconds>{pause});
    advance(pause - 1ms);
    // Gives an attempt made too early the time to reach the server, so that the count below would
    // show it.
    ASSERT_TRUE(settle());
    EXPECT_EQ(events.upgradeAttempts(), attempts);
    advance(1ms);
    ASSERT_TRUE(waitForAttempts(++attempts));
    ASSERT_TRUE(waitForState(disconnected));
  }
  EXPECT_EQ(count("connecting"), attempts);
  EXPECT_EQ(count("disconnected"), attempts);
  EXPECT_EQ(count("event reconnected"), 0);

  // Success at last: announced once, and once the stream has stayed up the next drop starts
  // again at one second.
  events.refuseUpgrades(0);
  log.clear();
  // The last refusal in the loop left a 30 s pause pending, which has to run out before the
  // opening that succeeds.
  advance(30s);
  ASSERT_TRUE(waitForState(connected));
  ASSERT_TRUE(events.waitForConnections(1));
  EXPECT_EQ(log, (Log{"connecting", "connected", "event reconnected"}));
  // Without this uptime the drop would continue the old back-off and the next pause would be 30 s
  // again.
  advance(EventsClient::stableAfter);
  events.dropStream();
  ASSERT_TRUE(waitForState(disconnected));
  EXPECT_EQ(timers.pendingDelays(), std::vector<milliseconds>{1s});
}

// A proxy that accepts every stream and closes it right after the greeting: each reopening
// reloads every list, so the pauses must grow as they do for refused openings.
TEST_F(EventsClientTest, StreamsClosedRightAfterOpeningBackOffAsRefusedOnesDo) {
  openStream();
  const milliseconds pauses[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
  int streams = 1;
  for (const milliseconds pause : pauses) {
    SCOPED_TRACE(pause.count());
    // No fake time has passed since the stream opened, so its uptime is zero and the pause keeps
    // growing although the opening succeeded.
    events.closeStream(1000);
    ASSERT_TRUE(waitForState(disconnected));
    EXPECT_EQ(timers.pendingDelays(), std::vector<milliseconds>{pause});
    advance(pause - 1ms);
    ASSERT_TRUE(settle());
    EXPECT_EQ(events.upgradeAttempts(), streams);
    advance(1ms);
    ASSERT_TRUE(waitForState(connected));
    // The server must hold the new stream before the next round closes it; the client's state
    // alone does not show that.
    ASSERT_TRUE(events.waitForConnections(++streams));
  }
  // Each of the eight reopenings is announced, the first opening is not.
  EXPECT_EQ(count("event reconnected"), int(std::size(pauses)));
}

struct UptimeCase {
  const char* name;
  milliseconds up;        // how long the third stream stayed open before it closed
  milliseconds nextPause;
};

class StreamUptimeTest : public EventsClientTest,
                         public ::testing::WithParamInterface<UptimeCase> {};

// Two short streams bring the pause to 4 s; only a stream that stayed up 30 s starts over.
TEST_P(StreamUptimeTest, OnlyAStreamThatStayedUpStartsThePausesOver) {
  const UptimeCase& c = GetParam();
  // Without pongs the five-minute case would be dropped for silence at 75 s, before the test
  // closes the stream itself.
  events.setAutoPong(true);
  openStream();
  // Both streams close with no uptime, after which the pauses of 1 s and 2 s are used up and the
  // next would be 4 s.
  for (const milliseconds pause : {1s, 2s}) {
    events.closeStream(1000);
    ASSERT_TRUE(waitForState(disconnected));
    advance(pause);
    ASSERT_TRUE(waitForState(connected));
  }
  ASSERT_TRUE(events.waitForConnections(3));
  advanceWithPongs(c.up);
  ASSERT_EQ(client->connectionState(), connected);
  events.closeStream(1000);
  ASSERT_TRUE(waitForState(disconnected));
  EXPECT_EQ(timers.pendingDelays(), std::vector<milliseconds>{c.nextPause});
}

// The limit is inclusive: 29.999 s of uptime still leads to the 4 s pause, exactly 30 s to one of
// 1 s.
INSTANTIATE_TEST_SUITE_P(Uptimes, StreamUptimeTest,
                         ::testing::Values(UptimeCase{"AtOnce", 0ms, 4s},
                                           UptimeCase{"JustShort", 29'999ms, 4s},
                                           UptimeCase{"ThirtySeconds", 30s, 1s},
                                           UptimeCase{"FiveMinutes", 5min, 1s}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  int refusal;  // HTTP status of the refused upgrade; -1: nothing listens on the port
  bool revokes;
};

class OpeningFailureTest : public EventsClientTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpeningFailureTest, RefusedOrFailedOpeningIsADropUnless401) {
  const FailureCase& c = GetParam();
  if (c.refusal < 0) {
    makeClient(closedPortUrl());
  } else {
    events.refuseUpgrades(c.refusal);
    makeClient();
  }
  client->start();
  ASSERT_TRUE(waitForState(disconnected));
  if (c.revokes) {
    EXPECT_EQ(log, (Log{"connecting", "disconnected", "revoked"}));
    // After a 401 no timer may remain, neither for a ping nor for a reopen: the client has given
    // up and will not try the refused token again.
    EXPECT_EQ(timers.activeCount(), 0u);
  } else {
    EXPECT_EQ(log, (Log{"connecting", "disconnected"}));
    EXPECT_EQ(timers.pendingDelays(), std::vector<milliseconds>{1s});
    advance(1s);
    // The state changes as soon as the timer fires, so nothing is waited for; how this second
    // attempt ends does not matter here.
    EXPECT_EQ(client->connectionState(), connecting);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, OpeningFailureTest,
                         ::testing::Values(FailureCase{"Http401", 401, true},
                                           FailureCase{"Http403", 403, false},
                                           FailureCase{"Http500", 500, false},
                                           FailureCase{"NothingListens", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
  const char* name;
  int closeCode;  // 0: the connection breaks without a close frame
  bool revokes;
};

class StreamEndTest : public EventsClientTest, public ::testing::WithParamInterface<EndCase> {};

// Close code 4401 does for an open stream what HTTP 401 does for an opening: the drop is logged
// first, then "revoked", and nothing is scheduled. Any other end tested reopens after one second.
TEST_P(StreamEndTest, ServerCloseIsADropUnless4401) {
  const EndCase& c = GetParam();
  openStream();
  c.closeCode ? events.closeStream(c.closeCode) : events.dropStream();
  ASSERT_TRUE(waitForState(disconnected));
  if (c.revokes) {
    EXPECT_EQ(log, (Log{"connecting", "connected", "disconnected", "revoked"}));
    EXPECT_EQ(timers.activeCount(), 0u);
    return;
  }
  EXPECT_EQ(log, (Log{"connecting", "connected", "disconnected"}));
  advance(1s);
  ASSERT_TRUE(waitForState(connected));
  ASSERT_TRUE(events.waitForConnections(2));
  // The first three entries were compared above, so only what the reopening added is looked at.
  EXPECT_EQ(Log(log.begin() + 3, log.end()), (Log{"connecting", "connected", "event reconnected"}));
}

// 4400 lies right beside 4401 and must not revoke, and a normal closure with 1000 is reopened just
// like a broken connection.
INSTANTIATE_TEST_SUITE_P(Ends, StreamEndTest,
                         ::testing::Values(EndCase{"Code4401", 4401, true},
                                           EndCase{"Code1000", 1000, false},
                                           EndCase{"Code1001", 1001, false},
                                           EndCase{"Code4400", 4400, false},
                                           EndCase{"Broken", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp
