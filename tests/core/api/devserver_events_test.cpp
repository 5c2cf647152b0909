// The development server as scripts/run starts it: every frame of its event stream must read as
// an event the client knows, or each run logs a malformed frame.

#include "api_fixture.h"
#include "core/api/events_client.h"
#include "core/models/server_event.h"

#include <QProcess>
#include <QRegularExpression>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class DevelopmentServer {
 public:
  DevelopmentServer() {
    process_.setProgram(QStringLiteral(QP_DEVSERVER_PROGRAM));
    process_.setArguments({u"--port"_s, u"0"_s});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
  }
  ~DevelopmentServer() {
    process_.kill();
    process_.waitForFinished();
  }

  // The address it prints once it listens; empty when it never does.
  QUrl address() {
    static const QRegularExpression line(u"^Quillpost development server at (\\S+)$"_s,
                                         QRegularExpression::MultilineOption);
    QString match;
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
  ASSERT_TRUE(spinUntil([&] { return !frames.isEmpty(); })) << "no greeting";

  // A send due now: the server sends it on its next round and says so on the stream.
  const Account account = await(api.listAccounts()).first();
  ComposeInput input{.accountId = account.id,
                     .to = {Address{.email = u"alan@bletchley.example"_s}},
                     .subject = u"Frames"_s,
                     .bodyText = u"Hello"_s,
                     .sendAt = Timestamp::now()};
  const OutboxItem item = await(api.send(input));
  stream.sendTextMessage(u"{\"type\":\"ping\"}"_s);

  QList<ServerEvent::Kind> kinds;
  const auto readAll = [&] {
    kinds.clear();
    for (const QByteArray& frame : frames) {
      try {
        kinds.append(EventsClient::readFrame(frame)->kind());
      } catch (const std::exception& e) {
        ADD_FAILURE() << "malformed frame " << frame.toStdString() << ": " << e.what();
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
  if (HasFailure()) return;
  ASSERT_FALSE(kinds.isEmpty());
  EXPECT_EQ(kinds.first(), ServerEvent::Kind::hello);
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
  EXPECT_EQ(statuses, (QList<OutboxStatus>{OutboxStatus::scheduled, OutboxStatus::sent}));
}

}  // namespace
}  // namespace qp::test
