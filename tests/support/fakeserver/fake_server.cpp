/*
 * Logs each incoming request and answers it from a script, a route or a stored asset, in a way
 * that can be delayed, held or broken on purpose. handleRequest is the entry: it logs, lets
 * answerFor choose the answer, then either parks it in a matching gate or passes it to deliver. A
 * routed request takes effect on the store when it arrives, even if its answer is held. Event
 * stream upgrades go another way: they are accepted or refused in handleRequest and sorted again
 * in acceptWebSockets. Answers may be written long after arrival, so sockets are kept as QPointer
 * and checked before use.
 */
#include "fakeserver/fake_server.h"

#include "fakeserver/fake_routes.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace qp::test {

namespace {

const QByteArray kApi = "/api/v1";

// Empty parts are skipped, so leading, trailing and doubled slashes do not count: "/messages/:id"
// becomes "messages" and ":id".
QStringList splitPattern(const QString& pattern) {
  return pattern.split(u'/', Qt::SkipEmptyParts);
}

// The parameters are collected aside and handed over only on a full match, so a failed attempt
// leaves the caller's list as it was. The pattern "/messages/:id" against "messages", "m1" gives
// the one parameter "m1".
bool matches(const QStringList& pattern, const QStringList& segments, QStringList* params) {
  if (pattern.size() != segments.size()) return false;
  QStringList found;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    if (pattern[i].startsWith(u':')) {
      found << segments[i];
    } else if (pattern[i] != segments[i]) {
      return false;
    }
  }
  if (params) *params = found;
  return true;
}

QByteArray methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get:
      return "GET";
    case QHttpServerRequest::Method::Put:
      return "PUT";
    case QHttpServerRequest::Method::Delete:
      return "DELETE";
    case QHttpServerRequest::Method::Post:
      return "POST";
    case QHttpServerRequest::Method::Head:
      return "HEAD";
    case QHttpServerRequest::Method::Options:
      return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
      return "PATCH";
    default:
      return "OTHER";
  }
}

RecordedRequest record(const QHttpServerRequest& request) {
  RecordedRequest r;
  r.method = methodName(request.method());
  const QUrl url = request.url();
  // The path stays percent-encoded because apiSegments must split it before decoding.
  r.path = url.path(QUrl::FullyEncoded).toLatin1();
  r.hasQuery = url.hasQuery();
  r.query = url.query(QUrl::FullyEncoded).toLatin1();
  r.headers = request.headers();
  r.body = request.body();
  return r;
}

// The length is passed in rather than taken from the body, so a cut-off answer can declare a
// different length from what it sends.
QByteArray statusHead(const FakeAnswer& answer, qsizetype contentLength) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                    answer.reason.value_or(standardReasonPhrase(answer.status)) + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
  return head;
}

// Writes one chunk and schedules the next. A body of 10 bytes with chunks of 4 goes out as 4, 4
// and 2 bytes from offsets 0, 4 and 8. chunkBytes must be above zero, or the offset would not
// advance.
void trickleFrom(QPointer<QTcpSocket> socket, FakeAnswer answer, qsizetype offset) {
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
  socket->write(answer.body.mid(offset, answer.chunkBytes));
  const qsizetype next = offset + answer.chunkBytes;
  if (next >= answer.body.size()) return;
  // The socket is the timer's context, so the pending step disappears with it. The check at the
  // top covers a client that disconnected while the socket object lives on.
  QTimer::singleShot(answer.chunkIntervalMs, socket,
                     [socket, answer, next] { trickleFrom(socket, answer, next); });
}

void deliverNow(QPointer<QTcpSocket> socket, const FakeAnswer& answer) {
  if (!socket) return;
  switch (answer.kind) {
    case FakeAnswer::Kind::Hang:
      // The connection stays open without a byte written, so the client waits until its own
      // timeout.
      return;
    case FakeAnswer::Kind::Close:
      socket->abort();
      return;
    case FakeAnswer::Kind::Respond:
      socket->write(statusHead(answer, answer.body.size()) + answer.body);
      return;
    case FakeAnswer::Kind::CutOff:
      socket->write(statusHead(answer, answer.declaredLength) + answer.body);
      // Unlike abort(), this closes only after the pending bytes are written, so the client does
      // receive the head and the partial body.
      socket->disconnectFromHost();
      return;
    case FakeAnswer::Kind::Trickle:
      socket->write(statusHead(answer, answer.body.size()));
      trickleFrom(socket, answer, 0);
      return;
  }
}

}  // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    // The first of several headers with the same name wins.
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QByteArray RecordedRequest::target() const {
  // Testing hasQuery instead of an empty query keeps a bare "?" at the end of the target.
  return hasQuery ? path + '?' + query : path;
}

Json RecordedRequest::json() const {
  return Json::parse(body.toStdString());
}

QList<QPair<QString, QString>> RecordedRequest::queryItems() const {
  return decodeFormQuery(query);
}

std::optional<QString> FakeCall::queryValue(const QString& name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

QList<QPair<QString, QString>> decodeFormQuery(const QByteArray& query) {
  QList<QPair<QString, QString>> items;
  const auto decode = [](QByteArray part) {
    // The plus signs are replaced before percent-decoding, so an encoded plus survives: "a+b%2Bc"
    // becomes "a b+c".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
  };
  for (const QByteArray& pair : query.split('&')) {
    if (pair.isEmpty()) continue;
    // Only the first "=" separates, so "a=b=c" gives "a" and "b=c". A name without "=" gets an
    // empty value.
    const qsizetype eq = pair.indexOf('=');
    items.append({decode(pair.left(eq < 0 ? pair.size() : eq)),
                  eq < 0 ? QString() : decode(pair.mid(eq + 1))});
  }
  return items;
}

// Trailing slashes are cut from the prefix, so "/mail/" leads to "/mail/api/v1" and a lone "/"
// counts as no prefix. The routes are installed last, once the store they work on exists.
FakeServer::FakeServer(QObject* parent, QString prefix)
    : QAbstractHttpServer(parent),
      prefix_(std::move(prefix)),
      store_(std::make_unique<FakeStore>()) {
  while (prefix_.endsWith(u'/')) prefix_.chop(1);
  installRoutes(*this);
  connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &FakeServer::acceptWebSockets);
}

FakeServer::~FakeServer() = default;

bool FakeServer::start(quint16 port) {
  port_ = listen(QHostAddress::LocalHost, port);
  return port_ != 0;
}

QUrl FakeServer::serverUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port_) + prefix_);
}

QList<RecordedRequest> FakeServer::requestsTo(const QByteArray& method,
                                              const QString& pattern) const {
  QList<RecordedRequest> found;
  const QStringList wanted = splitPattern(pattern);
  for (const auto& r : log_) {
    const auto segments = apiSegments(r.path);
    if (r.method == method && segments && matches(wanted, *segments, nullptr)) found << r;
  }
  return found;
}

void FakeServer::script(const QByteArray& method, const QString& pattern, FakeAnswer answer,
                        int times) {
  scripts_.append({method, splitPattern(pattern), std::move(answer), times});
}

void FakeServer::route(const QByteArray& method, const QString& pattern, Handler handler) {
  routes_.append({method, splitPattern(pattern), std::move(handler)});
}

std::shared_ptr<FakeGate> FakeServer::hold(const QByteArray& method, const QString& pattern) {
  // Server and caller share the gate. It goes on holding answers if the caller lets go of its
  // pointer, and the caller can still use it after the server has discarded it.
  auto gate = std::make_shared<FakeGate>();
  gate->method_ = method;
  gate->pattern_ = splitPattern(pattern);
  gates_.push_back(gate);
  return gate;
}

void FakeGate::release() {
  // Opening is final: nothing closes a gate again. The list is moved out before any socket is
  // written to, so the loop does not depend on what happens to the gate meanwhile.
  open_ = true;
  std::vector<Waiting> waiting = std::move(waiting_);
  waiting_.clear();
  for (const Waiting& w : waiting)
    if (w.socket) deliver(w.socket, w.answer);
}

void FakeGate::releaseAt(int index) {
  if (index < 0 || index >= held()) return;
  const Waiting w = waiting_[size_t(index)];
  // Later entries move down by one: after releaseAt(0), the request that was at index 1 is at
  // index 0.
  waiting_.erase(waiting_.begin() + index);
  if (w.socket) deliver(w.socket, w.answer);
}

void FakeGate::drop() {
  open_ = true;
  std::vector<Waiting> waiting = std::move(waiting_);
  waiting_.clear();
  for (const Waiting& w : waiting)
    if (w.socket) w.socket->abort();
}

// No value means the path is outside the API, while an empty list means the API root itself.
// Splitting comes before decoding, so "a%2Fb" stays one segment, "a/b".
std::optional<QStringList> FakeServer::apiSegments(const QByteArray& rawPath) const {
  const QByteArray base = prefix_.toUtf8() + kApi;
  if (!rawPath.startsWith(base)) return std::nullopt;
  const QByteArray rest = rawPath.mid(base.size());
  // Without this check, "/api/v10" would pass as a path below "/api/v1".
  if (!rest.isEmpty() && !rest.startsWith('/')) return std::nullopt;
  QStringList segments;
  for (const QByteArray& part : rest.split('/')) {
    if (!part.isEmpty()) segments << QString::fromUtf8(QByteArray::fromPercentEncoding(part));
  }
  return segments;
}

std::optional<FakeAnswer> FakeServer::takeScript(const QByteArray& method,
                                                 const QStringList& segments) {
  for (qsizetype i = 0; i < scripts_.size(); ++i) {
    Script& s = scripts_[i];
    if (s.method != method || !matches(s.pattern, segments, nullptr)) continue;
    // Copied first, because removing the script below destroys the entry that s refers to. A count
    // of 1 is used up by this request; zero or less never runs out.
    FakeAnswer answer = s.answer;
    if (s.times > 0 && --s.times == 0) scripts_.removeAt(i);
    return answer;
  }
  return std::nullopt;
}

bool FakeServer::isEventsUpgrade(const RecordedRequest& request) const {
  const auto segments = apiSegments(request.path);
  return request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0 && segments &&
         *segments == QStringList{QStringLiteral("events")};
}

// A script goes before the routes, so a scripted request never runs its route and leaves the store
// unchanged. Among routes the first installed match wins, and a known path with another method
// ends in the same 404 as an unknown one.
FakeAnswer FakeServer::answerFor(const RecordedRequest& request) {
  const auto segments = apiSegments(request.path);
  if (!segments) return assetFor(request);
  if (auto scripted = takeScript(request.method, *segments)) return *scripted;
  for (const Route& r : routes_) {
    FakeCall call{request, {}, request.queryItems(), Json()};
    if (r.method != request.method || !matches(r.pattern, *segments, &call.params)) continue;
    try {
      // Multipart bodies stay raw in the request for the handler to parse. Any other body must be
      // JSON, whatever its content type.
      if (!request.body.isEmpty() && !request.header("content-type").startsWith("multipart/")) {
        call.body = request.json();
      }
      return r.handler(call);
    } catch (const std::exception& e) {
      return FakeAnswer::error(400, QStringLiteral("validation_error"),
                               QString::fromUtf8(e.what()));
    }
  }
  return FakeAnswer::error(404, QStringLiteral("not_found"), QStringLiteral("No such route"));
}

FakeAnswer FakeServer::assetFor(const RecordedRequest& request) const {
  const QByteArray base = prefix_.toUtf8();
  // Assets are keyed by the path after the prefix, with its leading slash and still
  // percent-encoded: under "/mail", a GET of "/mail/app.js" looks up "/app.js".
  const auto it = request.method == "GET" && request.path.startsWith(base)
                      ? store_->assets.constFind(QString::fromUtf8(request.path.mid(base.size())))
                      : store_->assets.constEnd();
  if (it == store_->assets.constEnd())
    return FakeAnswer::error(404, QStringLiteral("not_found"), QStringLiteral("No such route"));
  RawHeaders headers;
  if (!it->contentType.isEmpty()) headers.append({"Content-Type", it->contentType});
  return FakeAnswer::raw(200, it->bytes, headers);
}

bool FakeServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  // Logging comes before answering, so tests can also see requests that hang or are held.
  log_.append(record(request));
  log_.last().peerPort = socket->peerPort();
  // This refers to the entry inside log_, so slots of requestLogged, route handlers and
  // upgradeGate must not clear the log while the request is handled.
  const RecordedRequest& logged = log_.last();
  Q_EMIT requestLogged();
  if (isEventsUpgrade(logged)) {
    const int refusal = upgradeGate ? upgradeGate(logged) : 0;
    if (refusal != 0) {
      // Qt still hands the socket to the WebSocket side; acceptWebSockets drops it there.
      deliver(socket, FakeAnswer::error(refusal, QStringLiteral("unauthorized"),
                                        QStringLiteral("Refused")));
      // The port is the mark by which acceptWebSockets recognises this connection.
      refusedPeers_.insert(socket->peerPort());
    }
    return true;  // writing nothing lets the upgrade through
  }
  FakeAnswer answer = answerFor(logged);
  // Opened gates are discarded here, at the next request, and not at the moment of release.
  std::erase_if(gates_, [](const std::shared_ptr<FakeGate>& g) { return g->isOpen(); });
  if (const auto segments = apiSegments(logged.path)) {
    for (const auto& gate : gates_) {
      if (gate->method_ != logged.method || !matches(gate->pattern_, *segments, nullptr)) continue;
      // The first closed gate takes the answer and the search ends, so the answer is moved only
      // once.
      gate->waiting_.push_back({socket, std::move(answer)});
      return true;
    }
  }
  deliver(socket, answer);
  return true;
}

void FakeServer::acceptWebSockets() {
  while (hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
    if (!socket) continue;
    // remove() also forgets the port, so a later connection that reuses it is not mistaken for a
    // refused one.
    if (refusedPeers_.remove(socket->peerPort())) {
      // Held (not aborted) so the refusal already written still reaches the client.
      QWebSocket* refused = socket.release();
      refused->setParent(this);
      connect(refused, &QWebSocket::disconnected, refused, &QObject::deleteLater);
      continue;
    }
    // Queued before the signal, so a slot can call takeEventsSocket() at once. Sockets are taken
    // in the order they were accepted.
    openedSockets_.push_back(std::move(socket));
    Q_EMIT eventsSocketOpened();
  }
}

std::unique_ptr<QWebSocket> FakeServer::takeEventsSocket() {
  if (openedSockets_.empty()) return nullptr;
  std::unique_ptr<QWebSocket> socket = std::move(openedSockets_.front());
  openedSockets_.pop_front();
  return socket;
}

// Nothing is left to do here, since handleRequest returns true on every path.
void FakeServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

// Without a delay the answer is written before this returns. A delay postpones the whole outcome,
// faults included: a Close delayed by 200 ms drops the connection only then.
void deliver(QTcpSocket* socket, const FakeAnswer& answer) {
  QPointer<QTcpSocket> guarded(socket);
  if (answer.delayMs <= 0) {
    deliverNow(guarded, answer);
    return;
  }
  QTimer::singleShot(answer.delayMs, socket, [guarded, answer] { deliverNow(guarded, answer); });
}

}  // namespace qp::test
