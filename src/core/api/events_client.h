#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/async/future.h"
#include "platform/async/timer_service.h"

class QWebSocket;

namespace qp {

// Declared, not included: moc reads this header, and the records' headers are heavy.
class ServerEvent;
using ServerEventPtr = std::shared_ptr<const ServerEvent>;

enum class EventsConnectionState { Connecting, Connected, Disconnected };

QString toString(EventsConnectionState state);

// The one WebSocket to the server's event stream of a signed-in session: opens it, keeps it alive
// with a ping, notices silence and closes, reopens with growing pauses, stops for good when the
// server refuses the session, and follows the program going to the background and back.
//
// Events and connection states are published through the two signals; any number of listeners
// may follow them. A listener may close (or even destroy) the client from inside a signal: the
// client checks for that after every emit.
class EventsClient final : public QObject {
  Q_OBJECT

 public:
  // Monotonic time; tests pass the fake timer service's clock.
  using Clock = std::function<std::chrono::milliseconds()>;

  static constexpr std::chrono::milliseconds pingInterval{25'000};
  static constexpr std::chrono::milliseconds silenceLimit{2 * pingInterval};
  static constexpr std::chrono::milliseconds initialBackoff{1'000};
  static constexpr std::chrono::milliseconds maxBackoff{30'000};
  static constexpr std::chrono::milliseconds backgroundThreshold{60'000};
  // Only a stream that stayed open this long starts the pauses again from the first: a server or
  // proxy that accepts the stream and closes it at once still sees them grow, instead of a reload
  // of everything every second.
  static constexpr std::chrono::milliseconds stableAfter{30'000};
  // Qt never gives up on a handshake that hangs; one that takes longer counts as a drop.
  static constexpr std::chrono::milliseconds openTimeout{30'000};
  // The largest event message (and frame) accepted; a larger one drops the stream.
  static constexpr quint64 maxMessageBytes = 1024 * 1024;

  // Opens nothing until start(). `timers` must outlive the client.
  EventsClient(std::function<void()> onRevoked, const QUrl& serverUrl, const QString& token,
               TimerService& timers, Clock now = {});
  ~EventsClient() override;

  // The stream's URL: the API base with "ws"/"wss", "/events" and the token as the one parameter.
  // It carries the token: never log it.
  static QUrl eventsUriFor(const QUrl& serverUrl, const QString& token);
  // One text frame of the stream as an event; throws JsonReadError (naming at most a key, never
  // the frame's text) when it is no JSON object of the event shape.
  static ServerEventPtr readFrame(const QByteArray& text);
  // True when the text of a failed opening says the server answered the upgrade with HTTP 401.
  static bool isUnauthorizedUpgrade(const QString& errorText);

  EventsConnectionState connectionState() const { return state_; }
  bool isClosed() const { return closed_; }
  bool isRevoked() const { return revoked_; }

  void start();
  void reconnectNow();
  void backgrounded();
  void foregrounded();
  // Stops every timer and the connection for good and ends both streams.
  Future<void> close();

 Q_SIGNALS:
  void eventReceived(const qp::ServerEventPtr& event);
  void connectionStateChanged(qp::EventsConnectionState state);
  // Both streams have ended (after close); nothing is published afterwards.
  void streamsClosed();

 private:
  void open();
  void reconnect();
  void onOpened(QWebSocket* socket);
  void onOpenFailed(QWebSocket* socket);
  void onFrame(const QByteArray& text, bool binary);
  void onDone(QWebSocket* socket);
  void ping();
  void dropped();
  void revoke();
  void teardown();
  void cancelReconnectTimer();
  // False when a listener closed or destroyed the client meanwhile.
  bool setState(EventsConnectionState state);
  bool publish(const ServerEventPtr& event);
  QString redacted(QString text) const;

  const std::function<void()> onRevoked_;
  const QUrl eventsUri_;
  const QString token_;
  TimerService& timers_;
  const Clock now_;

  EventsConnectionState state_ = EventsConnectionState::Disconnected;
  QPointer<QWebSocket> channel_;
  bool channelOpen_ = false;
  ScopedTimer pingTimer_;
  ScopedTimer openTimer_;
  ScopedTimer reconnectTimer_;
  int attempt_ = 0;
  bool reconnectPending_ = false;
  bool closed_ = false;
  bool streamsEnded_ = false;
  bool revoked_ = false;
  bool revokedCalled_ = false;
  std::chrono::milliseconds lastReceived_{0};
  std::chrono::milliseconds openedAt_{0};
  std::optional<std::chrono::milliseconds> backgroundedAt_;
};

}  // namespace qp

Q_DECLARE_METATYPE(qp::EventsConnectionState)
