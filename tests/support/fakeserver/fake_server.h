#pragma once

// FakeServer: a real Quillpost server stand-in on 127.0.0.1 for tests and the development server.
//
// clang-format off
//   qp::test::FakeServer server;               // FakeServer(nullptr, u"/mail"_s): a sub-path
//   server.start();                            // an ephemeral port on 127.0.0.1
//   QUrl url = server.serverUrl();             // http://127.0.0.1:<port>[/mail]
//   server.store().tokens.insert(u"t"_s, u"usr_1"_s);  // the data behind the routes (fake_store.h)
//   server.script("GET", u"/messages"_s, FakeAnswer::hang());   // the next GET /messages hangs
//   server.script("POST", u"/tags"_s, FakeAnswer::error(409, u"conflict"_s, u"Exists"_s));
//   server.requests().last().query;            // the log: method, encoded path, raw query, headers, body
//   auto gate = server.hold("GET", u"/accounts"_s);  // matching answers wait until released
//   spinUntil([&] { return gate->held() == 1; });     // the request has arrived, unanswered
//   gate->release();                                  // answers it now; later ones pass
// clang-format on
//
// Patterns are relative to "<prefix>/api/v1"; ":name" matches one path segment (decoded for the
// handler). WebSocket: one port also serves the upgrade at "<prefix>/api/v1/events". `upgradeGate`
// decides it: 0 lets it through, any other value refuses it with that HTTP status (e.g. 401). An
// accepted stream is announced by `eventsSocketOpened()` and taken with `takeEventsSocket()` (use
// these, not newWebSocketConnection: Qt 6.4 hands refused sockets to the WebSocket side as well).
// Upgrade requests are logged too; `peerPort` ties a socket to its request (QWebSocket::peerPort).
// Outside "/api/v1" it answers a GET of a path of the store's `assets`.

#include "fakeserver/fake_answer.h"
#include "fakeserver/fake_store.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class QTcpSocket;

namespace qp::test {

struct RecordedRequest {
  QByteArray method;
  QByteArray path;   // as received: percent-encoded, with the prefix
  QByteArray query;  // the raw text after "?", empty when there was none
  bool hasQuery = false;
  RawHeaders headers;
  QByteArray body;
  quint16 peerPort = 0;

  QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
  bool hasHeader(const QByteArray& name) const;
  QByteArray target() const;  // path and query as on the request line
  Json json() const;          // the body parsed in key order; throws when it is no JSON
  QList<QPair<QString, QString>> queryItems() const;  // form-decoded, in order
};

// What a route handler sees.
struct FakeCall {
  const RecordedRequest& request;
  QStringList params;  // the decoded segments matched by ":name", in order
  QList<QPair<QString, QString>> query;
  Json body;  // null when the body was empty

  std::optional<QString> queryValue(const QString& name) const;
  QString param(int i) const { return params.value(i); }
};

// Holds the answers of the requests that match it until `release()`; see FakeServer::hold.
class FakeGate {
 public:
  int held() const { return int(waiting_.size()); }
  bool isOpen() const { return open_; }
  // Answers every held request, in arrival order, and lets later ones through.
  void release();
  // Answers the held request at `index` (in arrival order) alone and keeps holding the others.
  void releaseAt(int index);
  // Closes the connections of the held requests without an answer (the route has already run,
  // so its effect stays), and lets later ones through.
  void drop();

 private:
  friend class FakeServer;
  struct Waiting {
    QPointer<QTcpSocket> socket;
    FakeAnswer answer;
  };
  QByteArray method_;
  QStringList pattern_;
  bool open_ = false;
  std::vector<Waiting> waiting_;
};

class FakeServer : public QAbstractHttpServer {
  Q_OBJECT

 public:
  using Handler = std::function<FakeAnswer(FakeCall&)>;

  explicit FakeServer(QObject* parent = nullptr, QString prefix = {});
  ~FakeServer() override;

  // Listens on 127.0.0.1 (port 0: any free port); false when the port is taken.
  bool start(quint16 port = 0);
  quint16 port() const { return port_; }
  QUrl serverUrl() const;  // what a user types as the server address
  const QString& prefix() const { return prefix_; }

  FakeStore& store() { return *store_; }

  const QList<RecordedRequest>& requests() const { return log_; }
  // Requests whose method and API path (without prefix and "/api/v1") match the pattern.
  QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& pattern) const;
  void clearRequests() { log_.clear(); }

  // The next `times` requests matching method and pattern get `answer` instead of the route's
  // (times < 0: every one until clearScripts). Scripts run in the order they were added.
  void script(const QByteArray& method, const QString& pattern, FakeAnswer answer, int times = 1);
  void clearScripts() { scripts_.clear(); }

  void route(const QByteArray& method, const QString& pattern, Handler handler);

  // From now on, answers to requests matching method and pattern (scripted or routed, decided
  // when they arrive) wait until the gate is released. Gates added later hold behind earlier
  // ones that are still closed.
  std::shared_ptr<FakeGate> hold(const QByteArray& method, const QString& pattern);

  // Decides the WebSocket upgrade at "<prefix>/api/v1/events": 0 accepts, else the refusal status.
  std::function<int(const RecordedRequest&)> upgradeGate;
  // The next accepted event stream socket, or null.
  std::unique_ptr<QWebSocket> takeEventsSocket();

 Q_SIGNALS:
  void requestLogged();
  void eventsSocketOpened();

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Route {
    QByteArray method;
    QStringList pattern;
    Handler handler;
  };
  struct Script {
    QByteArray method;
    QStringList pattern;
    FakeAnswer answer;
    int times;
  };

  FakeAnswer answerFor(const RecordedRequest& request);
  FakeAnswer assetFor(const RecordedRequest& request) const;
  std::optional<FakeAnswer> takeScript(const QByteArray& method, const QStringList& segments);
  bool isEventsUpgrade(const RecordedRequest& request) const;
  std::optional<QStringList> apiSegments(const QByteArray& rawPath) const;
  void acceptWebSockets();

  QString prefix_;
  quint16 port_ = 0;
  std::unique_ptr<FakeStore> store_;
  QList<RecordedRequest> log_;
  QList<Route> routes_;
  QList<Script> scripts_;
  std::vector<std::shared_ptr<FakeGate>> gates_;
  QSet<quint16> refusedPeers_;
  std::list<std::unique_ptr<QWebSocket>> openedSockets_;
};

// Writes the answer on the socket, honouring its fault (hang, close, delay, trickle).
void deliver(QTcpSocket* socket, const FakeAnswer& answer);

// Form decoding of a query text ("+" is a blank).
QList<QPair<QString, QString>> decodeFormQuery(const QByteArray& query);

}  // namespace qp::test
