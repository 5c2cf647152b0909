/*
 * Holds one WebSocket to the server's event stream and replaces it when it fails. open() makes a
 * socket and ties its signals to handlers; these lead to onOpened(), to publish() for events, to
 * dropped(), which schedules the next open(), or to revoke(), which ends the attempts. channel_
 * names the current socket, and the handlers ignore signals of an older one. Since a listener may
 * close or destroy the client during a signal, code that goes on after an emit first checks the
 * result of setState() or a QPointer.
 */
#include "core/api/events_client.h"

#include <QRegularExpression>
#include <QWebSocket>
#include <algorithm>
#include <exception>

#include "core/api/server_url.h"
#include "core/api/url_encoding.h"
#include "core/models/server_event.h"
#include "platform/async/exception_message.h"

namespace qp {

namespace {

using std::chrono::milliseconds;

const QString pingFrame = QStringLiteral(R"({"type":"ping"})");
constexpr int revokedCloseCode = 4401;

milliseconds steadyNow() {
  return std::chrono::duration_cast<milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// No extra headers and no subprotocol; opened only once its signals are connected, since a bad
// address fails inside open().
QWebSocket* newWebSocket() {
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
  // An event is a few kilobytes; Qt would take messages of 2 GB. A larger one closes the stream
  // (close code 1009), which counts as a drop.
  socket->setMaxAllowedIncomingFrameSize(EventsClient::maxMessageBytes);
  socket->setMaxAllowedIncomingMessageSize(EventsClient::maxMessageBytes);
  return socket;
}

}  // namespace

ServerEventPtr EventsClient::readFrame(const QByteArray& text) {
  const Json json = json::parseText(std::string_view(text.constData(), size_t(text.size())));
  if (!json.is_object()) throw JsonReadError({}, JsonReadError::Problem::wrongType);
  return ServerEvent::fromJson(json);
}

QString toString(EventsConnectionState state) {
  switch (state) {
    case EventsConnectionState::Connecting:
      return QStringLiteral("connecting");
    case EventsConnectionState::Connected:
      return QStringLiteral("connected");
    case EventsConnectionState::Disconnected:
      return QStringLiteral("disconnected");
  }
  return {};
}

EventsClient::EventsClient(std::function<void()> onRevoked, const QUrl& serverUrl,
                           const QString& token, TimerService& timers, Clock now)
    : onRevoked_(std::move(onRevoked)),
      eventsUri_(eventsUriFor(serverUrl, token)),
      token_(token),
      timers_(timers),
      now_(now ? std::move(now) : Clock(steadyNow)) {}

EventsClient::~EventsClient() {
  // closed_ goes first and no signal is emitted: listeners hear of close(), not of a destruction.
  closed_ = true;
  cancelReconnectTimer();
  teardown();
}

QUrl EventsClient::eventsUriFor(const QUrl& serverUrl, const QString& token) {
  QUrl uri = apiBaseFor(serverUrl);
  uri.setScheme(uri.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
  uri.setPath(uri.path() + u"/events");
  uri.setQuery(QString::fromLatin1(QByteArray("token=") + formEncode(token)), QUrl::StrictMode);
  return uri;
}

bool EventsClient::isUnauthorizedUpgrade(const QString& errorText) {
  // The lookahead stops "401" from matching as the start of a longer number such as 4010.
  static const QRegularExpression status(QStringLiteral(R"(http status code: 401(?![A-Za-z0-9_]))"),
                                         QRegularExpression::CaseInsensitiveOption);
  return status.match(errorText).hasMatch();
}

void EventsClient::start() {
  // Does nothing while a socket exists, even one still connecting, or while a reopen is already
  // scheduled.
  if (closed_ || revoked_ || channel_ || reconnectTimer_.isActive()) return;
  open();
}

void EventsClient::reconnectNow() {
  if (closed_ || revoked_ || state_ == EventsConnectionState::Connected) return;
  reconnect();
}

void EventsClient::backgrounded() {
  // A repeated call keeps the first time, so the absence is measured from its real start.
  if (!backgroundedAt_) backgroundedAt_ = now_();
}

void EventsClient::foregrounded() {
  const auto since = std::exchange(backgroundedAt_, std::nullopt);
  if (closed_ || revoked_) return;
  if (state_ != EventsConnectionState::Connected) {
    reconnectNow();
    return;
  }
  const milliseconds now = now_();
  // Still marked connected but silent for over 50 s, so the stream is replaced without waiting for
  // the next ping. The pending flag makes onOpened() announce the gap to listeners.
  if (now - lastReceived_ > silenceLimit) {
    reconnectPending_ = true;
    reconnect();
    return;
  }
  // The stream lived on, yet after more than 60 s away listeners still get the reconnected event;
  // 60 s exactly is not enough.
  if (since && now - *since > backgroundThreshold) publish(ServerEvent::reconnected());
}

Future<void> EventsClient::close() {
  if (!std::exchange(closed_, true)) {
    cancelReconnectTimer();
    teardown();
    QPointer<EventsClient> self(this);
    // Goes out before streamsEnded_ is set, because setState() is silent from then on.
    setState(EventsConnectionState::Disconnected);
    if (self) {
      streamsEnded_ = true;
      Q_EMIT streamsClosed();
    }
  }
  return ready();
}

void EventsClient::reconnect() {
  cancelReconnectTimer();
  attempt_ = 0;
  teardown();
  open();
}

void EventsClient::open() {
  QWebSocket* socket = newWebSocket();
  channel_ = socket;
  channelOpen_ = false;
  connect(socket, &QWebSocket::connected, this, [this, socket] { onOpened(socket); });
  connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
          [this, socket](QAbstractSocket::SocketError) {
            if (socket != channel_) return;
            channelOpen_ ? dropped() : onOpenFailed(socket);
          });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { onDone(socket); });
  connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
    if (socket == channel_) onFrame(text.toUtf8(), false);
  });
  connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray&) {
    if (socket == channel_) onFrame({}, true);
  });
  openTimer_ = timers_.singleShot(openTimeout, this, [this, socket] {
    if (socket != channel_ || channelOpen_) return;
    qDebug("Quillpost events: the stream did not open in time");
    dropped();
  });
  // A listener may have closed the client or started another attempt. setState() is tested first,
  // as channel_ must not be read once the client is destroyed.
  if (!setState(EventsConnectionState::Connecting) || socket != channel_) return;
  socket->open(eventsUri_);
}

void EventsClient::onOpened(QWebSocket* socket) {
  if (socket != channel_) return;
  openTimer_.cancel();
  channelOpen_ = true;
  // The opening counts as a sign of life; otherwise the first ping would measure silence from the
  // previous stream.
  lastReceived_ = now_();
  openedAt_ = lastReceived_;
  pingTimer_ = timers_.periodic(pingInterval, this, [this] { ping(); });
  const bool announce = std::exchange(reconnectPending_, false);
  if (!setState(EventsConnectionState::Connected) || socket != channel_) return;
  if (announce) publish(ServerEvent::reconnected());
}

void EventsClient::onOpenFailed(QWebSocket* socket) {
  const QString error = socket->errorString();
  if (isUnauthorizedUpgrade(error)) {
    revoke();
    return;
  }
  qDebug("Quillpost events: the stream could not be opened (%s)", qUtf8Printable(redacted(error)));
  dropped();
}

void EventsClient::onFrame(const QByteArray& text, bool binary) {
  // Set before the frame is looked at: binary and malformed frames prove the connection alive too.
  lastReceived_ = now_();
  if (binary) return;
  ServerEventPtr event;
  try {
    event = readFrame(text);
  } catch (const JsonReadError& error) {
    qWarning("Quillpost events: ignoring malformed frame (%s)", error.what());
    return;
  } catch (...) {
    qWarning("Quillpost events: ignoring malformed frame");
    return;
  }
  if (event->isPong()) return;
  publish(event);
}

void EventsClient::onDone(QWebSocket* socket) {
  if (socket != channel_) return;
  // A socket that ends before it opened has failed to open, which may still mean a refused
  // session.
  if (!channelOpen_) {
    onOpenFailed(socket);
    return;
  }
  // 4401 lies outside the enum's named values: compare the number itself.
  static_cast<int>(socket->closeCode()) == revokedCloseCode ? revoke() : dropped();
}

void EventsClient::ping() {
  // With a ping every 25 s and a limit of 50 s, a stream silent since its opening is pinged at 25
  // and 50 s and, on exact ticks, dropped at 75 s, as 50 is not over the limit.
  if (now_() - lastReceived_ > silenceLimit) {
    qDebug("Quillpost events: the stream went silent");
    dropped();
    return;
  }
  if (channel_) channel_->sendTextMessage(pingFrame);
}

void EventsClient::dropped() {
  // Has to run before teardown(), which clears channelOpen_.
  if (channelOpen_ && now_() - openedAt_ >= stableAfter) attempt_ = 0;
  teardown();
  if (closed_) return;
  reconnectPending_ = true;
  // The pauses run 1, 2, 4, 8 and 16 s, then 30 s: exponent 5 would give 32 s and is cut by
  // maxBackoff. Capping the exponent also keeps the shift from overflowing as attempts add up.
  const int exponent = std::min(attempt_, 5);
  const milliseconds pause = std::min(initialBackoff * (1 << exponent), maxBackoff);
  ++attempt_;
  // The timer is set before the state goes out, so a listener's reconnectNow cancels it.
  reconnectTimer_ = timers_.singleShot(pause, this, [this] {
    reconnectTimer_ = {};
    open();
  });
  setState(EventsConnectionState::Disconnected);
}

void EventsClient::revoke() {
  // Set before the state goes out, so a listener's reconnectNow() has no effect.
  revoked_ = true;
  cancelReconnectTimer();
  teardown();
  if (!setState(EventsConnectionState::Disconnected)) return;
  if (closed_ || std::exchange(revokedCalled_, true)) return;
  qDebug("Quillpost events: the server refused the session");
  // Comes last, since the callback may destroy the client.
  if (onRevoked_) onRevoked_();
}

void EventsClient::teardown() {
  pingTimer_.cancel();
  openTimer_.cancel();
  QWebSocket* socket = channel_.data();
  channel_ = nullptr;
  channelOpen_ = false;
  if (!socket) return;
  // Without this its own disconnected() would come back here and schedule a second reopen.
  socket->disconnect(this);
  socket->state() == QAbstractSocket::ConnectedState ? socket->close() : socket->abort();
  // Deleted later, because this may run inside one of the socket's own signals.
  socket->deleteLater();
}

void EventsClient::cancelReconnectTimer() {
  reconnectTimer_ = {};
}

bool EventsClient::setState(EventsConnectionState state) {
  // An unchanged state is not emitted again, but the caller still learns whether it may go on.
  if (streamsEnded_ || state == state_) return !closed_;
  state_ = state;
  QPointer<EventsClient> self(this);
  Q_EMIT connectionStateChanged(state);
  return self && !closed_;
}

bool EventsClient::publish(const ServerEventPtr& event) {
  if (streamsEnded_) return false;
  QPointer<EventsClient> self(this);
  Q_EMIT eventReceived(event);
  return self && !closed_;
}

QString EventsClient::redacted(QString text) const {
  // Replacing an empty string would put the marker between the characters of the text.
  if (token_.isEmpty()) return text;
  const QString encoded = QString::fromLatin1(token_.toUtf8().toPercentEncoding());
  return text.replace(token_, QStringLiteral("<hidden>"))
      .replace(encoded, QStringLiteral("<hidden>"));
}

}  // namespace qp
