#pragma once

// FakeEvents: the WebSocket side of the fake server, the server's event stream.
//
//   qp::test::FakeServer server;
//   qp::test::FakeEvents events(server);          // takes over server.upgradeGate
//   events.refuseUpgrades(401);                   // every upgrade answered with HTTP 401
//   events.refuseUpgrades(0);                     // accept again
//   ASSERT_TRUE(events.waitForConnections(1));    // an accepted stream is open
//   events.sendEvent({{"type", "counts.changed"}});
//   events.sendText("not json");  events.sendBinary("\x01");
//   events.setAutoPong(true);                     // answer each {"type":"ping"} with a pong
//   events.closeStream(4401);                     // close frame with that code
//   events.dropStream();                          // abrupt TCP close, no close frame
//   ASSERT_TRUE(events.sync());                   // the client has handled every frame sent so far
//   events.pings();  events.upgradeAttempts();

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "fakeserver/fake_answer.h"

class QWebSocket;

namespace qp::test {

class FakeServer;

class FakeEvents : public QObject {
  Q_OBJECT

 public:
  static constexpr int waitMs = 5000;

  explicit FakeEvents(FakeServer& server);
  ~FakeEvents() override;

  // 0 accepts every upgrade; any other value answers each with that HTTP status.
  void refuseUpgrades(int status) { refusal_ = status; }
  // Upgrade requests seen at the events path, refused or accepted.
  int upgradeAttempts() const { return upgradeAttempts_; }
  // The raw query of the most recent upgrade request.
  QByteArray lastUpgradeQuery() const { return lastQuery_; }
  QByteArray lastUpgradePath() const { return lastPath_; }

  // Streams accepted so far, open or closed.
  int connections() const { return int(sockets_.size()); }
  bool isStreamOpen() const;
  // Spins the event loop until this many streams were accepted (false after waitMs).
  bool waitForConnections(int count);
  // Spins until the newest stream has been closed by either side.
  bool waitForStreamClosed();

  // Frames on the newest stream.
  void sendText(const QByteArray& text);
  void sendBinary(const QByteArray& bytes);
  void sendEvent(const Json& frame);
  void closeStream(int code);
  void dropStream();

  // Answers each ping text with {"type":"pong"}.
  void setAutoPong(bool on) { autoPong_ = on; }
  // Exact {"type":"ping"} texts received over all streams; `texts` has every text received.
  int pings() const { return pings_; }
  const QStringList& texts() const { return texts_; }
  // Spins until this many pings arrived in all.
  bool waitForPings(int count);

  // A WebSocket ping/pong round trip on the newest stream: once it is back, the client has
  // handled every frame sent before it. Control frames do not count as frames to the client.
  bool sync();

 private:
  void accept();
  QWebSocket* newest() const;

  FakeServer& server_;
  std::vector<std::unique_ptr<QWebSocket>> sockets_;
  int refusal_ = 0;
  int upgradeAttempts_ = 0;
  QByteArray lastQuery_;
  QByteArray lastPath_;
  bool autoPong_ = false;
  int pings_ = 0;
  QStringList texts_;
  int pongsBack_ = 0;
};

}  // namespace qp::test
