/*
 * Plays the server's side of HTTP and WebSocket exchanges by hand on TCP sockets. accept() gathers
 * a connection's bytes up to the blank line, asks `answer` once what to send, and pump() writes
 * the chunks; each bytesWritten signal calls pump() again, so the client's reading sets the pace.
 * `answer` must be set before a request arrives, since calling an empty std::function throws.
 * PeakMemory stands apart and reads this process's figures from /proc.
 */
#include "hostile/hostile_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace qp::test {

namespace {

// Written when less than this is still waiting in the socket.
constexpr qint64 kLowWater = 256 * 1024;
constexpr qint64 kPiece = 64 * 1024;

// Finds the line that starts with `key` and turns its kB into bytes: "VmRSS:   2048 kB" is
// simplified, split, and gives 2048 * 1024 = 2097152. A file that cannot be opened or a missing
// key gives 0.
qint64 statusValue(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith(key)) continue;
    const QList<QByteArray> parts = line.simplified().split(' ');
    return parts.size() >= 2 ? parts.at(1).toLongLong() * 1024 : 0;
  }
  return 0;
}

}  // namespace

// Shared by the socket's handlers. `index` is the next chunk to ask for; once `done` is set,
// pump() does nothing more.
struct HostileServer::Connection {
  QTcpSocket* socket = nullptr;
  QByteArray head;
  bool answering = false;
  Answer answer;
  qint64 index = 0;
  bool done = false;
};

HostileServer::Answer HostileServer::http(int status, Headers headers, const QByteArray& body,
                                          qint64 bodyBytes) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Hostile\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Connection: close\r\n\r\n";
  const qint64 total = bodyBytes < 0 ? body.size() : bodyBytes;
  // Held by pointer because the lambda cannot change its own captures. Copies of the Answer share
  // this count, so one Answer serves one connection.
  auto sent = std::make_shared<qint64>(0);
  return Answer{[head, body, total, sent](qint64 index) -> QByteArray {
    if (index == 0) return head;
    // The empty body must end here too: the remainder below would divide by zero.
    if (*sent >= total || body.isEmpty()) return {};
    QByteArray piece;
    const qint64 size = std::min(kPiece, total - *sent);
    while (piece.size() < size) {
      // Goes on in the pattern where the last piece stopped: with the body "abc" and 4 bytes sent,
      // the next piece starts at 1, the "b".
      const qint64 at = (*sent + piece.size()) % body.size();
      piece += body.mid(at, size - piece.size());
    }
    *sent += piece.size();
    return piece;
  }};
}

HostileServer::Answer HostileServer::webSocket(const QByteArray& requestHead,
                                               std::function<QByteArray(qint64)> frame,
                                               bool hold) {
  static const QRegularExpression keyLine(QStringLiteral("(?i)sec-websocket-key:\\s*(\\S+)"));
  const QByteArray key = keyLine.match(QString::fromLatin1(requestHead)).captured(1).toLatin1();
  // The client checks this proof of the handshake: its key joined with the protocol's fixed GUID,
  // hashed with SHA-1, in base64.
  const QByteArray accept =
      QCryptographicHash::hash(QByteArray(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"),
                               QCryptographicHash::Sha1)
          .toBase64();
  const QByteArray head =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " + accept + "\r\n\r\n";
  return Answer{[head, frame](qint64 index) -> QByteArray {
                  // Chunk 0 is the upgrade itself, so frames are counted from 0 one chunk later.
                  return index == 0 ? head : frame(index - 1);
                },
                hold};
}

QByteArray HostileServer::frameHeader(quint64 length, bool text) {
  // The high bit marks a complete message in one frame; the low bits say text (1) or binary (2).
  QByteArray out(1, char(text ? 0x81 : 0x82));
  // Lengths up to 125 fit in one byte. 300 becomes 126, 1, 44, and 70000 becomes 127 and eight
  // bytes, highest first.
  if (length < 126) {
    out += char(length);
  } else if (length <= 0xFFFF) {
    out += char(126);
    out += char(length >> 8);
    out += char(length & 0xFF);
  } else {
    out += char(127);
    for (int shift = 56; shift >= 0; shift -= 8) out += char((length >> shift) & 0xFF);
  }
  return out;
}

HostileServer::HostileServer(QObject* parent)
    : QObject(parent), server_(std::make_unique<QTcpServer>()) {
  connect(server_.get(), &QTcpServer::newConnection, this, &HostileServer::accept);
}

HostileServer::~HostileServer() = default;

bool HostileServer::start() {
  // Port 0 lets the system choose a free one, so port() and serverUrl() are of use only after
  // this.
  return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 HostileServer::port() const {
  return server_->serverPort();
}

QUrl HostileServer::serverUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void HostileServer::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    ++connections_;
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
      if (connection->answering) {
        connection->socket->readAll();  // what the client sends later (pings) is ignored
        return;
      }
      connection->head += connection->socket->readAll();
      // A head may come in several reads; nothing is answered until its blank line is there.
      const qsizetype end = connection->head.indexOf("\r\n\r\n");
      if (end < 0) return;
      connection->head.truncate(end + 4);
      connection->answering = true;
      connection->answer = answer(connection->head);
      ++answered_;
      pump(connection);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, connection] { pump(connection); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed_; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void HostileServer::pump(const std::shared_ptr<Connection>& connection) {
  QTcpSocket* socket = connection->socket;
  if (!connection->answering || connection->done) return;
  if (socket->state() != QAbstractSocket::ConnectedState) {
    connection->done = true;
    return;
  }
  // Checked before each chunk, so the queue can pass the mark by one chunk, and a chunk of any
  // size is queued whole.
  while (socket->bytesToWrite() < kLowWater) {
    const QByteArray piece = connection->answer.chunk(connection->index++);
    if (piece.isEmpty()) {
      connection->done = true;
      // Bytes still waiting are written before the socket closes.
      if (!connection->answer.hold) socket->disconnectFromHost();
      return;
    }
    socket->write(piece);
  }
}

void PeakMemory::reset() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
  // Read after the peak is reset, so growthBytes() counts from this moment.
  start_ = residentBytes();
}

qint64 PeakMemory::peakBytes() const {
  return statusValue("VmHWM:");
}

qint64 PeakMemory::residentBytes() const {
  return statusValue("VmRSS:");
}

}  // namespace qp::test
