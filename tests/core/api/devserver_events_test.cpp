// The development server as scripts/run starts it: every frame of its event stream must read as
// an event the client knows, or each run logs a malformed frame; a restart keeps its sign-ins,
// and the images of its sample mail load from the server itself.

#include "api_fixture.h"
#include "core/api/events_client.h"
#include "core/models/server_event.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Runs the real program as a child process for as long as the object lives, so leaving a scope
// ends that run.
class DevelopmentServer {
 public:
  // `dataHome` holds what it keeps between runs; by default a folder of its own.
  explicit DevelopmentServer(const QString& dataHome = QString()) {
    // Starts from the system's environment, so the program still finds what it needs to run, and
    // replaces only the folder for its data.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, dataHome.isEmpty() ? ownData_.path() : dataHome);
    process_.setProcessEnvironment(environment);
    process_.setProgram(QStringLiteral(QP_DEVSERVER_PROGRAM));
    // Port 0 lets the system choose a free one, so the address is not known until the program
    // prints it.
    process_.setArguments({u"--port"_s, u"0"_s});
    // Errors go straight to the test's own output, while standard output stays readable for
    // address().
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
  }
  // Waits for the end after the kill, so the program is gone before its folder is removed or
  // another run starts on the same one.
  ~DevelopmentServer() {
    process_.kill();
    process_.waitForFinished();
  }

  // The address it prints once it listens; empty when it never does.
  QUrl address() {
    static const QRegularExpression line(u"^Quillpost development server at (\\S+)$"_s,
                                         QRegularExpression::MultilineOption);
    QString match;
    // Output can arrive in pieces, so it is collected and searched as a whole at each poll. The
    // wait also ends when the process has stopped, which spares the full 30 seconds after a failed
    // start.
    spinUntil(
        [&] {
          output_ += QString::fromUtf8(process_.readAllStandardOutput());
          match = line.match(output_).captured(1);
          return !match.isEmpty() || process_.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(30));
    return QUrl(match);
  }

 private:
  QTemporaryDir ownData_;
  QProcess process_;
  QString output_;
};

TEST(DevelopmentServerEvents, EveryFrameReadsAsAKnownEvent) {
  DevelopmentServer devserver;
  const QUrl address = devserver.address();
  ASSERT_TRUE(address.isValid() && !address.isEmpty()) << "the development server did not start";
  auto network = std::make_shared<QNetworkAccessManager>();
  HttpQuillpostApi anonymous(network, address, std::nullopt);
  const AuthResult auth =
      await(anonymous.login(u"demo"_s, u"demo"_s, u"desk"_s, DevicePlatform::windows));
  HttpQuillpostApi api(network, address, auth.token);

  QWebSocket stream;
  QList<QByteArray> frames;
  QObject::connect(&stream, &QWebSocket::textMessageReceived, &stream,
                   [&](const QString& text) { frames.append(text.toUtf8()); });
  stream.open(EventsClient::eventsUriFor(address, auth.token));
  // The greeting is kept here, because the first frame is checked to be the hello event below.
  ASSERT_TRUE(spinUntil([&] { return !frames.isEmpty(); })) << "no greeting";

  // A send due now: the server sends it on its next round and says so on the stream.
  const Account account = await(api.listAccounts()).first();
  ComposeInput input{.accountId = account.id,
                     .to = {Address{.email = u"alan@bletchley.example"_s}},
                     .subject = u"Frames"_s,
                     .bodyText = u"Hello"_s,
                     .sendAt = Timestamp::now()};
  const OutboxItem item = await(api.send(input));
  // The pong does not mark the end here: the program sends mail on its own rounds, so the events
  // of the sending may come after it.
  stream.sendTextMessage(u"{\"type\":\"ping\"}"_s);

  QList<ServerEvent::Kind> kinds;
  // Reads all frames anew at each poll and is satisfied once the four kinds have been seen, in
  // whatever order they came.
  const auto readAll = [&] {
    kinds.clear();
    for (const QByteArray& frame : frames) {
      try {
        kinds.append(EventsClient::readFrame(frame)->kind());
      } catch (const std::exception& e) {
        ADD_FAILURE() << "malformed frame " << frame.toStdString() << ": " << e.what();
        // Ends the wait at once; otherwise the same frame would be reported again at each poll.
        return true;
      }
    }
    return kinds.contains(ServerEvent::Kind::pong) &&
           kinds.contains(ServerEvent::Kind::outboxUpdated) &&
           kinds.contains(ServerEvent::Kind::messageCreated) &&
           kinds.contains(ServerEvent::Kind::countsChanged);
  };
  EXPECT_TRUE(spinUntil(readAll, std::chrono::seconds(30)))
      << "frames: " << QByteArrayList(frames).join('\n').toStdString();
  // After a malformed frame the loop below would read it again, this time with nothing to catch
  // the exception.
  if (HasFailure()) return;
  ASSERT_FALSE(kinds.isEmpty());
  EXPECT_EQ(kinds.first(), ServerEvent::Kind::hello);
  // A kind the client does not know is read without an exception, so it needs its own check.
  EXPECT_FALSE(kinds.contains(ServerEvent::Kind::unknown));
  QList<OutboxStatus> statuses;
  for (const QByteArray& frame : frames) {
    const auto event = EventsClient::readFrame(frame);
    if (const auto* updated = event->as<OutboxUpdatedEvent>()) {
      EXPECT_EQ(updated->item.id, item.id);
      statuses.append(updated->item.status);
    }
    if (const auto* created = event->as<MessageCreatedEvent>()) {
      EXPECT_EQ(created->message.subject, u"Frames");
      EXPECT_EQ(created->message.location, Location::sent);
    }
  }
  // Exactly these two, in this order: a repeated or missing status fails as well.
  EXPECT_EQ(statuses, (QList<OutboxStatus>{OutboxStatus::scheduled, OutboxStatus::sent}));
}

TEST(DevelopmentServerProgram, KeepsASignInAcrossARestart) {
  // Declared outside the inner scope so that the folder outlasts the first run and serves the
  // second.
  QTemporaryDir data;
  auto network = std::make_shared<QNetworkAccessManager>();
  QString token;
  {
    // This run ends with its scope, and by a kill, so the sign-in must already be on disk by then.
    DevelopmentServer devserver(data.path());
    const QUrl address = devserver.address();
    ASSERT_FALSE(address.isEmpty()) << "the development server did not start";
    token = await(HttpQuillpostApi(network, address, std::nullopt)
                      .login(u"demo"_s, u"demo"_s, u"desk"_s, DevicePlatform::windows))
                .token;
  }
  EXPECT_TRUE(QFile::exists(data.filePath(u"quillpost-devserver/sessions.json"_s)));
  DevelopmentServer again(data.path());
  const QUrl address = again.address();
  ASSERT_FALSE(address.isEmpty()) << "the development server did not start again";
  // The second run has its own address, and the token comes from the first: the accounts are
  // listed only if the sign-in was kept.
  EXPECT_FALSE(await(HttpQuillpostApi(network, address, token).listAccounts()).isEmpty());
}

TEST(DevelopmentServerProgram, ServesTheImagesOfItsSampleMail) {
  DevelopmentServer devserver;
  const QUrl address = devserver.address();
  ASSERT_FALSE(address.isEmpty()) << "the development server did not start";
  auto network = std::make_shared<QNetworkAccessManager>();
  const AuthResult auth =
      await(HttpQuillpostApi(network, address, std::nullopt)
                .login(u"demo"_s, u"demo"_s, u"desk"_s, DevicePlatform::windows));
  HttpQuillpostApi api(network, address, auth.token);
  QString image;
  const auto listed = await(api.listMessages({.view = MailView::all}, 500)).items;
  // Stops at the first message whose HTML shows an image. Without a match the captured text is
  // empty and the search goes on.
  for (const MessageSummary& m : listed) {
    const MessageDetail detail = await(api.getMessage(m.id, true));
    static const QRegularExpression source(uR"re(<img src="([^"]+)")re"_s);
    if (detail.bodyHtml) image = source.match(*detail.bodyHtml).captured(1);
    if (!image.isEmpty()) break;
  }
  ASSERT_FALSE(image.isEmpty()) << "no sample message shows an image";
  // The slash closes the host and port, so an address that merely begins with the same digits,
  // such as port 80 against 8080, does not pass.
  EXPECT_TRUE(image.startsWith(address.toString() + u'/')) << image.toStdString();
  // Fetched by the plain network manager without the token, so the image has to load without a
  // sign-in.
  std::unique_ptr<QNetworkReply> reply(network->get(QNetworkRequest(QUrl(image))));
  ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
  // An error page would also finish the request; decoding the data shows that it is an image.
  EXPECT_FALSE(QImage::fromData(reply->readAll()).isNull());
}

}  // namespace
}  // namespace qp::test
