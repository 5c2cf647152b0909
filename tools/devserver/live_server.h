#pragma once

#include "fakeserver/fake_server.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocket>

namespace qp::devserver {

// What makes the fake server behave as a running server: it greets each event stream and
// answers its pings, tells every open stream what its routes change, and sends the outbox's
// mail when it is due. Given a session file, it signs in again whoever was signed in when the
// program last ran and keeps the file up to date.
//
//   qp::devserver::LiveServer live(server, SessionFile::defaultPath());  // before requests come
//   live.sendDueMail();                        // the program runs it every second
class LiveServer final : public QObject {
 public:
  // `sessionFile` empty: the sessions last as long as the server.
  explicit LiveServer(qp::test::FakeServer& server, const QString& sessionFile = QString());
  ~LiveServer() override;

  // Every scheduled item whose time has come is sent: a copy lands in Sent (a reply in its
  // conversation, the original marked answered) and the draft it continues leaves Drafts.
  void sendDueMail();

 private:
  void broadcast(const qp::test::Json& event);
  void send(qp::test::Json& item);

  qp::test::FakeServer& server_;
  QList<QPointer<QWebSocket>> streams_;
};

}  // namespace qp::devserver
