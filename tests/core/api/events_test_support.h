#pragma once

// The fixture of the event stream client's tests: the fake server with its event stream on
// 127.0.0.1, fake timers whose clock is the client's clock, and one log of what the client
// published ("connecting", "event message.deleted m1", "event reconnected", "revoked", ...).

#include <gtest/gtest.h>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/api/events_client.h"
#include "fakeserver/fake_events.h"
#include "fakeserver/fake_server.h"
#include "helpers/await.h"
#include "platform/async/fake_timer_service.h"

namespace qp::test {

using Log = std::vector<std::string>;

inline constexpr auto connecting = EventsConnectionState::Connecting;
inline constexpr auto connected = EventsConnectionState::Connected;
inline constexpr auto disconnected = EventsConnectionState::Disconnected;

std::string describeEvent(const ServerEventPtr& event);

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const QStringList& lines() const { return lines_; }

 private:
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
  static LogCapture* current_;
  QtMessageHandler previous_;
  QStringList lines_;
};

class EventsClientTest : public ::testing::Test {
 protected:
  static inline const QString token = QStringLiteral("secret-token");

  void SetUp() override;
  void TearDown() override;

  void makeClient(const QUrl& serverUrl = {});
  void startClient();
  // Starts the client and waits until the fake server holds the open stream.
  void openStream();

  bool waitForState(EventsConnectionState state);
  bool waitForAttempts(int count);
  // A plain HTTP round trip to the fake server: what the client sent before has been handled.
  bool settle();
  void advance(std::chrono::milliseconds by) { timers.advance(by); }
  // Advances timer by timer; after each, lets the server see a ping and the client its pong.
  void advanceWithPongs(std::chrono::milliseconds by);
  int count(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }
  // Log lines written by the client that contain `text`.
  int logged(QStringView text) const;
  QUrl closedPortUrl() const;

  LogCapture capture;
  FakeServer server;
  FakeEvents events{server};
  FakeTimerService timers;
  std::unique_ptr<EventsClient> client;
  Log log;
  int revocations = 0;
  int streamsClosed = 0;
};

}  // namespace qp::test
