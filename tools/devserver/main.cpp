// A Quillpost server stand-in with sample data, for running the client by hand.
#include "fakeserver/fake_server.h"
#include "sample_data.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <cstdio>

namespace {

using qp::test::FakeServer;
using qp::test::FakeStore;
using qp::test::Json;

// The open event streams, to tell them what the server did by itself.
QList<QPointer<QWebSocket>>& streams() {
  static QList<QPointer<QWebSocket>> open;
  return open;
}

void broadcast(const Json& event) {
  const QString text = QString::fromStdString(event.dump());
  for (const auto& socket : streams()) {
    if (socket) socket->sendTextMessage(text);
  }
}

// Sends what is due: a scheduled outbox item becomes sent and a copy lands in "sent".
void sendDueMail(FakeStore& store) {
  const std::string now = FakeStore::now().toStdString();
  for (auto& item : store.outbox) {
    if (item["status"] != "scheduled" || item["sendAt"].get<std::string>() > now) continue;
    item["status"] = "sent";
    item["sentAt"] = now;
    const Json input = item.value("input", Json::object());
    Json message = FakeStore::messageJson(
        store.newId(QStringLiteral("msg")),
        {{"accountId", item["accountId"]},
         {"subject", item["subject"]},
         {"snippet", input.value("bodyText", Json("")).is_string() ? input["bodyText"] : Json("")},
         {"from", {{"name", "Ada Lovelace"}, {"email", "ada@home.example"}}},
         {"to", item["to"]},
         {"cc", item["cc"]},
         {"location", "sent"},
         {"isRead", true},
         {"date", now},
         {"receivedAt", now},
         {"bodyText", input.value("bodyText", Json())}});
    store.messages.push_back(message);
    Json published = item;
    published.erase("input");
    broadcast({{"type", "outbox.updated"}, {"data", {{"item", published}}}});
    broadcast(
        {{"type", "message.created"}, {"data", {{"message", FakeStore::summaryOf(message)}}}});
    broadcast({{"type", "counts.changed"}, {"data", nullptr}});
  }
}

// Answers pings and greets, so the client's event stream stays up.
void serveEventStreams(FakeServer& server) {
  server.upgradeGate = [&server](const qp::test::RecordedRequest& request) {
    for (const auto& [name, value] : request.queryItems()) {
      if (name == u"token" && server.store().tokens.contains(value)) return 0;
    }
    return 401;
  };
  QObject::connect(&server, &FakeServer::eventsSocketOpened, &server, [&server] {
    QWebSocket* socket = server.takeEventsSocket().release();
    socket->setParent(&server);
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    streams().removeIf([](const QPointer<QWebSocket>& s) { return s.isNull(); });
    streams().append(socket);
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [socket](const QString& text) {
                       if (text.contains(u"\"ping\"")) {
                         socket->sendTextMessage(QStringLiteral(R"({"type":"pong"})"));
                       }
                     });
    const Json hello = {{"type", "hello"},
                        {"data", {{"serverVersion", server.store().serverVersion.toStdString()}}}};
    socket->sendTextMessage(QString::fromStdString(hello.dump()));
  });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quillpost-devserver"));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("A Quillpost server stand-in with sample data, on 127.0.0.1 only."));
  parser.addHelpOption();
  parser.addOptions({
      {QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
       QStringLiteral("port"), QStringLiteral("8642")},
      {QStringLiteral("prefix"), QStringLiteral("Serve under a sub-path, e.g. /mail."),
       QStringLiteral("path"), QString()},
      {QStringLiteral("user"), QStringLiteral("Username of the sample user."),
       QStringLiteral("name"), QStringLiteral("demo")},
      {QStringLiteral("password"), QStringLiteral("Password of the sample user."),
       QStringLiteral("password"), QStringLiteral("demo")},
      {QStringLiteral("log-requests"),
       QStringLiteral("Print the method and path of every request (never its query or body).")},
  });
  parser.process(app);

  FakeServer server(nullptr, parser.value(QStringLiteral("prefix")));
  qp::devserver::fillSampleData(server.store(), parser.value(QStringLiteral("user")),
                                parser.value(QStringLiteral("password")));
  serveEventStreams(server);
  if (parser.isSet(QStringLiteral("log-requests"))) {
    // Scripts wait on these lines; queries are left out, since the event stream's holds a token.
    QObject::connect(&server, &FakeServer::requestLogged, &server, [&server] {
      const auto& request = server.requests().last();
      std::printf("request %s %s\n", request.method.constData(), request.path.constData());
      std::fflush(stdout);
    });
  }
  QTimer outgoing;
  QObject::connect(&outgoing, &QTimer::timeout, &server,
                   [&server] { sendDueMail(server.store()); });
  outgoing.start(1000);
  if (!server.start(static_cast<quint16>(parser.value(QStringLiteral("port")).toUInt()))) {
    std::fprintf(stderr, "quillpost-devserver: cannot listen on port %s\n",
                 qPrintable(parser.value(QStringLiteral("port"))));
    return 1;
  }
  std::printf("Quillpost development server at %s\n", qPrintable(server.serverUrl().toString()));
  std::printf("Sign in as \"%s\" with the password \"%s\".\n",
              qPrintable(parser.value(QStringLiteral("user"))),
              qPrintable(parser.value(QStringLiteral("password"))));
  std::fflush(stdout);
  return app.exec();
}
