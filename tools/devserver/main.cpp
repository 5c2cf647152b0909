// A Quillpost server stand-in with sample data, for running the client by hand.
#include "fakeserver/fake_server.h"
#include "live_server.h"
#include "sample_data.h"
#include "session_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using qp::test::FakeServer;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quillpost-devserver"));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("A Quillpost server stand-in with sample data, on 127.0.0.1 only."));
  parser.addHelpOption();
  // The options with a value name take an argument and fall back to their default; "log-requests"
  // has none and is a plain switch.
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
  // Ends the program itself after --help or on an unknown option, so nothing below runs then.
  parser.process(app);

  FakeServer server(nullptr, parser.value(QStringLiteral("prefix")));
  // Listening first: the sample mail's images are served from its address. Nothing is answered
  // before the event loop runs.
  if (!server.start(static_cast<quint16>(parser.value(QStringLiteral("port")).toUInt()))) {
    std::fprintf(stderr, "quillpost-devserver: cannot listen on port %s\n",
                 qPrintable(parser.value(QStringLiteral("port"))));
    return 1;
  }
  // Needs the server to be listening, because with port 0 the address is known only then. It also
  // comes before LiveServer, so filling the store is not broadcast and saved sessions are restored
  // into a store that already has its data.
  qp::devserver::fillSampleData(server.store(), parser.value(QStringLiteral("user")),
                                parser.value(QStringLiteral("password")), server.serverUrl(),
                                QStringLiteral(":/sample-mail"));
  // Declared after the server and before the timer: locals go in reverse order, so the timer stops
  // first and this object's destructor can still reach the store.
  qp::devserver::LiveServer live(server, qp::devserver::SessionFile::defaultPath());
  if (parser.isSet(QStringLiteral("log-requests"))) {
    // Scripts wait on these lines; queries are left out, since the event stream's holds a token.
    QObject::connect(&server, &FakeServer::requestLogged, &server, [&server] {
      const auto& request = server.requests().last();
      std::printf("request %s %s\n", request.method.constData(), request.path.constData());
      // Output to a pipe is buffered in blocks, so without the flush a waiting script would not
      // see the line in time.
      std::fflush(stdout);
    });
  }
  QTimer outgoing;
  QObject::connect(&outgoing, &QTimer::timeout, &live, [&live] { live.sendDueMail(); });
  // Mail therefore leaves up to about a second after it is due, and only while the event loop
  // runs.
  outgoing.start(1000);
  // Prints the address in use, the one way to learn the port when 0 was asked for.
  std::printf("Quillpost development server at %s\n", qPrintable(server.serverUrl().toString()));
  std::printf("Sign in as \"%s\" with the password \"%s\".\n",
              qPrintable(parser.value(QStringLiteral("user"))),
              qPrintable(parser.value(QStringLiteral("password"))));
  // exec() does not return until the program ends, so these lines must go out before it.
  std::fflush(stdout);
  return app.exec();
}
