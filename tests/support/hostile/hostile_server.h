#pragma once
// HostileServer: a raw server on 127.0.0.1 for the cases a real HTTP server library refuses to
// produce (a 100 MB body, 10,000 headers, a 50 MB WebSocket frame, a flood of frames). What it
// sends is made piece by piece as the socket drains, so its own memory stays small and the
// process's peak memory is the client's.
//
//   qp::test::HostileServer server;
//   server.answer = [](const QByteArray& requestHead) {
//     return HostileServer::http(200, {{"Content-Type", "application/json"}}, 100'000'000, 'a');
//   };
//   ASSERT_TRUE(server.start());
//   api(server.serverUrl())->getSettings();

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace qp::test {

class HostileServer : public QObject {
  Q_OBJECT

 public:
  // The bytes one connection gets after its request head: `chunk(i)` for i = 0, 1, … until it
  // answers empty; then the connection is closed, unless `hold` keeps it open (silent).
  struct Answer {
    std::function<QByteArray(qint64 index)> chunk;
    bool hold = false;
  };
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  // A status line and headers, then `bodyBytes` bytes of `body` repeated (no Content-Length
  // unless the headers give one: the body then ends with the connection).
  static Answer http(int status, Headers headers, const QByteArray& body, qint64 bodyBytes = -1);
  // The upgrade to a WebSocket for `requestHead`, then the frames `frame(i)` until empty.
  static Answer webSocket(const QByteArray& requestHead,
                          std::function<QByteArray(qint64 index)> frame, bool hold = true);
  // The header of one unmasked server frame (text when `text`) of `length` payload bytes.
  static QByteArray frameHeader(quint64 length, bool text = true);

  explicit HostileServer(QObject* parent = nullptr);
  ~HostileServer() override;

  bool start();
  quint16 port() const;
  QUrl serverUrl() const;  // http://127.0.0.1:<port>
  int connections() const { return connections_; }
  // Connections whose request head has come and whose answer has begun.
  int answered() const { return answered_; }
  // Accepted and not yet closed by either side.
  int openConnections() const { return connections_ - closed_; }

  // Decides what a connection gets from its request head (up to the blank line).
  std::function<Answer(const QByteArray& requestHead)> answer;

 private:
  struct Connection;
  void accept();
  void pump(const std::shared_ptr<Connection>& connection);

  std::unique_ptr<QTcpServer> server_;
  int connections_ = 0;
  int closed_ = 0;
  int answered_ = 0;
};

// The peak resident memory of this process since reset(), in bytes (Linux: VmHWM after
// writing 5 to /proc/self/clear_refs); 0 where that cannot be read.
class PeakMemory {
 public:
  PeakMemory() { reset(); }
  void reset();
  qint64 peakBytes() const;
  qint64 residentBytes() const;
  // Peak since reset() less what was resident at reset().
  qint64 growthBytes() const { return peakBytes() - start_; }

 private:
  qint64 start_ = 0;
};

}  // namespace qp::test
