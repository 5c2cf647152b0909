#pragma once

// The bus that carries the events of one session to the holders that follow them.

#include <QObject>
#include <memory>

namespace qp {

// Declared, not included: moc reads this header, and the records' headers are heavy.
class ServerEvent;
using ServerEventPtr = std::shared_ptr<const ServerEvent>;

// Where an event of the session comes from: the server's event stream, or a change this client
// made itself and tells its other holders about (the message view's local changes).
enum class EventOrigin { server, local };

// The session's one stream of events, fed by the event stream client and by local sources.
// Listeners may end the session from inside an event: the bus lives until it has told everyone.
class SessionEventBus final : public QObject,
                              public std::enable_shared_from_this<SessionEventBus> {
  Q_OBJECT

 public:
  void publish(const ServerEventPtr& event, EventOrigin origin);
  // Publishes what `source` sends by `signal` until the source or the bus is gone.
  template <class Source>
  void follow(Source* source, void (Source::*signal)(const ServerEventPtr&), EventOrigin origin) {
    QObject::connect(source, signal, this,
                     [this, origin](const ServerEventPtr& event) { publish(event, origin); });
  }

 Q_SIGNALS:
  void eventPublished(const ServerEventPtr& event, qp::EventOrigin origin);
};

}  // namespace qp
