/*
 * Checks that a Qt signal can be awaited as a future, first with a hand-driven emitter and then
 * with real network replies. The emitter tests call nextSignal, emit or destroy the sender, drain
 * the queue with FakeTimerService::runQueued and then read the outcome. The reply tests let
 * test::await wait for replyFinished instead. In both groups a sender that dies first ends in
 * CancelledError.
 */
#include "platform/async/signal.h"
#include "platform/async/fake_timer_service.h"
#include "platform/async/network/reply.h"

#include "helpers/await.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <memory>
#include <tuple>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

class Emitter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  // The three signals differ in argument count because the result follows it: no value, the bare
  // argument, or a tuple of both.
  void nothing();
  void one(const QString& text);
  void two(int number, const QString& text);
};

TEST(NextSignal, AnswersArgumentsOfTheFirstEmissionOnly) {
  Emitter emitter;
  auto none = nextSignal(&emitter, &Emitter::nothing);
  auto one = nextSignal(&emitter, &Emitter::one);
  auto two = nextSignal(&emitter, &Emitter::two);
  Q_EMIT emitter.nothing();
  Q_EMIT emitter.one(u"first"_s);
  // The future already belongs to "first", so this emission must not replace its result.
  Q_EMIT emitter.one(u"second"_s);
  Q_EMIT emitter.two(3, u"x"_s);
  FakeTimerService::runQueued();
  EXPECT_TRUE(none.hasValue());
  EXPECT_EQ(one.result(), u"first"_s);
  EXPECT_EQ(two.result(), std::make_tuple(3, u"x"_s));
}

TEST(NextSignal, FailsWhenTheSenderIsDestroyedFirst) {
  auto emitter = std::make_unique<Emitter>();
  auto one = nextSignal(emitter.get(), &Emitter::one);
  emitter.reset();
  FakeTimerService::runQueued();
  EXPECT_THROW(one.result(), CancelledError);
}

TEST(NextSignal, LeavesNoHelperBehind) {
  Emitter emitter;
  auto one = nextSignal(&emitter, &Emitter::one);
  Q_EMIT emitter.one(u"a"_s);
  // Objects released with deleteLater go only when this event type is delivered, and no event loop
  // runs here; without the call such a helper could still be a child.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(emitter.children().isEmpty());
}

TEST(ReplyFinished, SettlesWhenTheReplyFinishes) {
  QNetworkAccessManager nam;
  std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(u"data:text/plain,hello"_s))));
  auto finished = replyFinished(reply.get());
  EXPECT_EQ(test::await(finished), reply.get());
  EXPECT_EQ(reply->readAll(), "hello");
  auto again = replyFinished(reply.get());  // already finished: settles at once
  EXPECT_EQ(test::await(again), reply.get());
}

TEST(ReplyFinished, FailsWhenTheReplyIsDeletedFirst) {
  QNetworkAccessManager nam;
  // Nothing listens on the discard port: the reply cannot finish before the next turn.
  auto* reply = nam.get(QNetworkRequest(QUrl(u"http://127.0.0.1:9/"_s)));
  ASSERT_FALSE(reply->isFinished());
  auto finished = replyFinished(reply);
  delete reply;
  EXPECT_THROW(test::await(finished), CancelledError);
}

}  // namespace
}  // namespace qp

#include "signal_test.moc"
