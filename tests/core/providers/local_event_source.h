#pragma once

// A local source of session events, as the message view's change stream is one. Apart from the
// tests that use it: moc reads this header.

#include <QObject>
#include <memory>

namespace qp {
class ServerEvent;
using ServerEventPtr = std::shared_ptr<const ServerEvent>;
}  // namespace qp

namespace qp::test {

class LocalEventSource final : public QObject {
  Q_OBJECT

 public:
  void send(const ServerEventPtr& event) { Q_EMIT changed(event); }

 Q_SIGNALS:
  void changed(const qp::ServerEventPtr& event);
};

}  // namespace qp::test
