/*
 * Plays the server's end of an event stream on the caller's event loop. The gate set in the
 * constructor counts each upgrade request and returns the status to refuse it with; accept() then
 * takes ownership of the sockets let through and hooks up the counters. Sending and closing act on
 * the newest socket, while texts and pings add up over all of them. The server must outlive this
 * object, because the destructor still writes to it.
 */
#include "fakeserver/fake_events.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

#include "fakeserver/fake_server.h"

namespace qp::test {

namespace {

const QString pingText = QStringLiteral(R"({"type":"ping"})");
const QString pongText = QStringLiteral(R"({"type":"pong"})");

// Runs the event loop until `done` holds or the time is up; waits for socket traffic only.
bool spinUntil(const std::function<bool()>& done, int ms) {
  // A condition that already holds returns without entering the loop.
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  // With the loop as context, a timer still pending on return is dropped together with it.
  QTimer::singleShot(ms, &loop, [&] { loop.quit(); });
  poll.start();
  loop.exec();
  return done();
}

}  // namespace

FakeEvents::FakeEvents(FakeServer& server) : server_(server) {
  server_.upgradeGate = [this](const RecordedRequest& request) {
    ++upgradeAttempts_;
    lastQuery_ = request.query;
    lastPath_ = request.path;
    return refusal_;
  };
  connect(&server_, &FakeServer::eventsSocketOpened, this, &FakeEvents::accept);
}

FakeEvents::~FakeEvents() {
  // The gate captures this, so it must not stay behind in the server.
  server_.upgradeGate = nullptr;
  for (auto& socket : sockets_) socket->disconnect(this);
}

void FakeEvents::accept() {
  // Takes sockets until none is waiting, so several opened before one signal are all picked up.
  while (std::unique_ptr<QWebSocket> socket = server_.takeEventsSocket()) {
    QWebSocket* raw = socket.get();
    connect(raw, &QWebSocket::textMessageReceived, this, [this, raw](const QString& text) {
      texts_.append(text);
      if (text != pingText) return;
      ++pings_;
      if (autoPong_) raw->sendTextMessage(pongText);
    });
    connect(raw, &QWebSocket::pong, this, [this] { ++pongsBack_; });
    sockets_.push_back(std::move(socket));
  }
}

QWebSocket* FakeEvents::newest() const {
  return sockets_.empty() ? nullptr : sockets_.back().get();
}

bool FakeEvents::isStreamOpen() const {
  QWebSocket* socket = newest();
  return socket && socket->state() == QAbstractSocket::ConnectedState;
}

bool FakeEvents::waitForConnections(int count) {
  // A stream that opened and closed again is counted but does not satisfy this: the newest must
  // still be open.
  return spinUntil([&] { return connections() >= count && isStreamOpen(); }, waitMs);
}

bool FakeEvents::waitForStreamClosed() {
  // Without any accepted stream this waits the full time and gives false.
  return spinUntil([&] { return newest() && !isStreamOpen(); }, waitMs);
}

bool FakeEvents::waitForPings(int count) {
  return spinUntil([&] { return pings_ >= count; }, waitMs);
}

void FakeEvents::sendText(const QByteArray& text) {
  if (QWebSocket* socket = newest()) socket->sendTextMessage(QString::fromUtf8(text));
}

void FakeEvents::sendBinary(const QByteArray& bytes) {
  if (QWebSocket* socket = newest()) socket->sendBinaryMessage(bytes);
}

void FakeEvents::sendEvent(const Json& frame) {
  sendText(QByteArray::fromStdString(frame.dump()));
}

void FakeEvents::closeStream(int code) {
  if (QWebSocket* socket = newest()) socket->close(QWebSocketProtocol::CloseCode(code));
}

void FakeEvents::dropStream() {
  if (QWebSocket* socket = newest()) socket->abort();
}

bool FakeEvents::sync() {
  QWebSocket* socket = newest();
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return false;
  // Taken before the ping goes out: with 2 pongs back so far, the wait ends at 3.
  const int expected = pongsBack_ + 1;
  socket->ping();
  return spinUntil([&] { return pongsBack_ >= expected; }, waitMs);
}

}  // namespace qp::test
