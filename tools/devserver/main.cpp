// A Quillpost server stand-in with sample data, for running the client by hand.
#include "fakeserver/fake_server.h"
#include "sample_data.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QWebSocket>
#include <cstdio>

namespace {

using qp::test::FakeServer;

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
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [socket](const QString& text) {
                       if (text.contains(u"\"ping\"")) {
                         socket->sendTextMessage(QStringLiteral(R"({"type":"pong"})"));
                       }
                     });
    socket->sendTextMessage(QStringLiteral(R"({"type":"hello","data":{"serverVersion":"%1"})")
                                .arg(server.store().serverVersion));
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
  });
  parser.process(app);

  FakeServer server(nullptr, parser.value(QStringLiteral("prefix")));
  qp::devserver::fillSampleData(server.store(), parser.value(QStringLiteral("user")),
                                parser.value(QStringLiteral("password")));
  serveEventStreams(server);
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
