/*
 * Connects real sockets and fake time for the event stream tests, and records what the client
 * publishes. makeClient() wires the client's signals to the log and counters without starting it,
 * so a test can add listeners first; startClient() and openStream() build on it. The waiting
 * helpers spin until a condition holds and return false if it does not, leaving the failure to the
 * caller's assertion.
 */
#include "events_test_support.h"

#include <QTcpServer>

#include "core/models/server_event.h"

namespace qp::test {

// Expected logs compare these strings exactly. Of the kinds named here, only a deletion adds its
// id.
std::string describeEvent(const ServerEventPtr& event) {
  using Kind = ServerEvent::Kind;
  switch (event->kind()) {
    case Kind::messageDeleted:
      return "event message.deleted " + event->as<MessageDeletedEvent>()->id.toStdString();
    case Kind::countsChanged:
      return "event counts.changed";
    case Kind::reconnected:
      return "event reconnected";
    case Kind::unknown:
      return "event unknown";
    default:
      return "event " + event->toString().toStdString();
  }
}

LogCapture* LogCapture::current_ = nullptr;

LogCapture::LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handler)) {
  current_ = this;
}

LogCapture::~LogCapture() {
  // The old handler goes back before current_ is cleared, so a message in between is not lost in
  // handler().
  qInstallMessageHandler(previous_);
  current_ = nullptr;
}

// Qt takes a plain function pointer, so the living capture is found through the static current_.
void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (!current_) return;
  current_->lines_.append(text);
  if (current_->previous_) current_->previous_(type, context, text);  // still shown
}

void EventsClientTest::SetUp() {
  ASSERT_TRUE(server.start());
}

void EventsClientTest::TearDown() {
  // The stream's address carries the token: no log line may show it.
  for (const QString& line : capture.lines())
    EXPECT_FALSE(line.contains(token)) << line.toStdString();
  // Empty if the test made no client or destroyed it. The log and counters are declared after
  // client and so destroyed before it; closing here happens while the connected lambdas can still
  // use them.
  if (client) client->close().detach();
}

void EventsClientTest::makeClient(const QUrl& serverUrl) {
  const QUrl url = serverUrl.isEmpty() ? server.serverUrl() : serverUrl;
  client = std::make_unique<EventsClient>(
      [this] {
        ++revocations;
        log.push_back("revoked");
      },
      url, token, timers, [this] { return timers.now(); });
  QObject::connect(
      client.get(), &EventsClient::connectionStateChanged, client.get(),
      [this](EventsConnectionState state) { log.push_back(toString(state).toStdString()); });
  QObject::connect(client.get(), &EventsClient::eventReceived, client.get(),
                   [this](const ServerEventPtr& event) { log.push_back(describeEvent(event)); });
  QObject::connect(client.get(), &EventsClient::streamsClosed, client.get(),
                   [this] { ++streamsClosed; });
}

void EventsClientTest::startClient() {
  makeClient();
  client->start();
}

void EventsClientTest::openStream() {
  startClient();
  ASSERT_TRUE(waitForState(EventsConnectionState::Connected));
  // The server must hold the stream too, or a test could send or close before there is one.
  ASSERT_TRUE(events.waitForConnections(1));
}

bool EventsClientTest::waitForState(EventsConnectionState state) {
  // Looks at the present state only: one that already holds passes at once, even if a change is
  // still on its way.
  return spinUntil([&] { return client && client->connectionState() == state; });
}

bool EventsClientTest::waitForAttempts(int count) {
  // At least, not exactly: surplus attempts end the wait and are left to the test's own count.
  return spinUntil([&] { return events.upgradeAttempts() >= count; });
}

bool EventsClientTest::settle() {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, server.port());
  if (!spinUntil([&] { return probe.state() == QAbstractSocket::ConnectedState; })) return false;
  probe.write("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Any answer will do, whatever its status; its first bytes show that the server has reached the
  // probe.
  return spinUntil([&] { return probe.bytesAvailable() > 0; });
}

void EventsClientTest::advanceWithPongs(std::chrono::milliseconds by) {
  const auto end = timers.now() + by;
  while (timers.now() < end) {
    const auto next = timers.nextDue();
    const auto left = end - timers.now();
    // Stops at each timer, because one jump would run out the wait for a pong before the pong
    // could arrive. With a timer due in 25 s and 40 s to go, the first step is 25 s and the next
    // at most 15 s.
    timers.advance(next ? std::min(*next, left) : left);
    // The first round trip brings the client's ping to the server, the second its pong back.
    if (events.isStreamOpen()) {
      events.sync();
      events.sync();
    }
  }
}

int EventsClientTest::logged(QStringView text) const {
  return int(std::count_if(capture.lines().begin(), capture.lines().end(),
                           [&](const QString& line) { return line.contains(text); }));
}

QUrl EventsClientTest::closedPortUrl() const {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  // Read before close(), as a server that is not listening reports port 0.
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

}  // namespace qp::test
