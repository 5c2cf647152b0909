/*
 * Checks what ComposeFlow reports for a send and for an undo, with real HTTP to the fake server
 * and no widgets. Each case is a row of data: `arrange` scripts answers or stores outbox items,
 * one shared test body runs the flow, and the row's other fields say which outcome, which error
 * code and how many requests are expected. The central question is a send whose answer is lost:
 * the flow must look in the outbox to find out whether the message went, and must not send it
 * twice.
 */
#include "features/compose/compose_flow.h"

#include "core/api/api_exception.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/settings_controller.h"
#include "message_list_fixture.h"
#include "test_server.h"

#include <QDateTime>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// The send flow against the fake server over HTTP, with no widget: what each way a send can go
// answers, and what went over the wire.

ComposeInput message() {
  // The single message used throughout. storeItem() stores the same content in the outbox, so that
  // an item there can pass for this message having arrived.
  return ComposeInput{.accountId = u"acc_a"_s,
                      .to = {Address{std::nullopt, u"ann@x.org"_s}},
                      .cc = {},
                      .bcc = {},
                      .subject = u"Plans"_s,
                      .bodyText = u"See you at eight."_s};
}

// The members are public because the `arrange` functions of the cases are not members of the class
// and call them through a reference.
class ComposeFlowTest : public MessageListFixture {
 public:
  void SetUp() override {
    MessageListFixture::SetUp();
    server.store().accounts.push_back(accountJson(u"acc_a"_s, 0, u"Work"_s));
    startSignedIn();
  }

  // The settings as a screen finds them loaded.
  void useUndoSeconds(int seconds) {
    server.store().settings["undoSendSeconds"] = seconds;
    keep(settingsProvider);
    // The flow reads the undo time from the loaded settings, so the value must have reached the
    // client before the send; changing the server's store alone is not enough.
    ASSERT_TRUE(spinUntil([&] {
      const auto s = scope().read(settingsProvider);
      return s.current() && s.current()->undoSendSeconds == seconds;
    }));
  }
  // The outbox as the outbox screen or the send-failure notices load it.
  void loadOutbox() {
    // After this the client knows the ids in the outbox, and the flow can tell an older item from
    // one that a lost send created.
    keep(outboxProvider);
    loaded(outboxProvider);
  }
  // An item of `message()` in the server's outbox, made `secondsAgo` by the server's clock.
  void storeItem(const char* id, const char* status, int secondsAgo = 0) {
    const ComposeInput m = message();
    // A creation time in the past lets an item match an earlier send that started equally long
    // ago: with secondsAgo = 60 it is dated one minute back.
    const std::string created = QDateTime::currentDateTimeUtc()
                                    .addSecs(-secondsAgo)
                                    .toString(Qt::ISODateWithMs)
                                    .toStdString();
    server.store().outbox.push_back(
        {{"id", id},
         {"accountId", m.accountId.toStdString()},
         {"status", status},
         {"sendAt", FakeStore::now().toStdString()},
         {"sentAt", nullptr},
         {"error", nullptr},
         {"to", Json::array({{{"name", nullptr}, {"email", "ann@x.org"}}})},
         {"cc", Json::array()},
         {"bcc", Json::array()},
         {"subject", m.subject.toStdString()},
         {"createdAt", created},
         {"input", m.toJson()}});
  }
  void scriptAnswer(const QByteArray& method, const QString& pattern, FakeAnswer answer) {
    server.script(method, pattern, std::move(answer));
  }
  Json* storedItem(const QString& id) { return server.store().find(server.store().outbox, id); }
};

QString codeOf(std::exception_ptr error) {
  // Gives "" for no error, the API's code for an ApiException and "?" for any other exception. No
  // case expects "?", so an exception of an unexpected type fails the comparison.
  if (!error) return QString();
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.code();
  } catch (...) {
    return u"?"_s;
  }
}

// ---- sending -----------------------------------------------------------------------------------

// How long Undo is offered.
enum class Undo {
  none,
  untilDeadline,  // the undo time after the send's start (the earlier send's, when it was found)
  untilSendTime,  // a scheduled message, until it goes
};

// The defaults describe a send with no undo, no requests and no error, so a case names just what
// differs. `kind` has no default and is named in each case.
struct SendCase {
  const char* name;
  // Scripts and stored items before the send.
  std::function<void(ComposeFlowTest&)> arrange = [](ComposeFlowTest&) {};
  // The server takes the send, and its answer never comes back.
  bool answerLost = false;
  // An earlier send whose answer was lost started this many seconds ago.
  std::optional<int> earlierSend;
  bool withSendTime = false;

  SendOutcome::Kind kind;
  bool foundInOutbox = false;
  Undo undo = Undo::none;
  int posts = 0;    // POST /outbox: the message sent
  int lookups = 0;  // GET /outbox: the outbox asked for a lost send
  bool pendingKept = false;
  const char* error = "";  // the code of the failure, "" for none
};

void PrintTo(const SendCase& c, std::ostream* out) {
  *out << c.name;
}

class Sends : public ComposeFlowTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(Sends, EndAsTheServerAnswers) {
  const SendCase& c = GetParam();
  c.arrange(*this);
  // Requests started by `arrange`, such as the loading of the outbox, must be over before the
  // counts are taken, or they would be added to those of the send.
  ASSERT_TRUE(network->settle());
  const int postsBefore = requestsTo("POST", "/outbox");
  const int lookupsBefore = requestsTo("GET", "/outbox");
  std::shared_ptr<FakeGate> gate;
  // Set after `arrange`, so the gate catches the POST of the send under test.
  if (c.answerLost) gate = server.hold("POST", u"/outbox"_s);

  ComposeInput m = message();
  const Timestamp sendTime = Timestamp::now().addSecs(3600);
  if (c.withSendTime) m.sendAt = sendTime;
  std::optional<PendingSend> earlier;
  // Stands for a send that began the given number of seconds ago and whose answer never came; for
  // earlierSend = 2 its start lies two seconds before now.
  if (c.earlierSend) earlier = PendingSend{Timestamp::now().addSecs(-*c.earlierSend), {}};
  const ComposeFlow flow = ComposeFlow::of(scope());
  // `before` and `after` enclose the send. Its exact start is not visible from outside, so times
  // derived from it are checked against these two bounds.
  const Timestamp before = Timestamp::now();
  auto sending = flow.send(m, earlier);
  if (gate) {
    // The connection is dropped once the server holds the request. Dropped any earlier, the
    // message might not have arrived, and the lookup would rightly find nothing.
    ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
    gate->drop();
  }
  const SendOutcome sent = await(sending);
  const Timestamp after = Timestamp::now();

  EXPECT_EQ(sent.kind, c.kind);
  EXPECT_EQ(sent.foundInOutbox, c.foundInOutbox);
  EXPECT_EQ(requestsTo("POST", "/outbox") - postsBefore, c.posts);
  EXPECT_EQ(requestsTo("GET", "/outbox") - lookupsBefore, c.lookups);
  EXPECT_EQ(codeOf(sent.error), QString::fromLatin1(c.error));
  // When the message's fate is known to be sending, sent or scheduled, the outcome carries the
  // item and no error. For notSent and unclear it is the reverse.
  const bool told = c.kind != SendOutcome::Kind::notSent && c.kind != SendOutcome::Kind::unclear;
  EXPECT_EQ(sent.item.has_value(), told);
  EXPECT_EQ(sent.error != nullptr, !told);
  if (c.kind == SendOutcome::Kind::scheduled) {
    ASSERT_TRUE(sent.item);
    // Compared in milliseconds, since the time has been to the server and back as text.
    EXPECT_EQ(sent.item->sendAt.msecsSinceEpoch(), sendTime.msecsSinceEpoch());
  }

  EXPECT_EQ(sent.undoable, c.undo != Undo::none);
  EXPECT_EQ(sent.undoDeadline.has_value(), c.undo == Undo::untilDeadline);
  if (c.undo == Undo::untilDeadline && sent.undoDeadline) {
    const int undoSeconds = flow.undoSeconds();
    // For an earlier send found in the outbox the undo time runs from that send's start, not from
    // now. With an undo time of 10 seconds and a start 2 seconds ago, 8 seconds would be left.
    if (earlier && sent.foundInOutbox) {
      EXPECT_EQ(*sent.undoDeadline, earlier->start.addSecs(undoSeconds));
    } else {
      EXPECT_GE(*sent.undoDeadline, before.addSecs(undoSeconds));
      EXPECT_LE(*sent.undoDeadline, after.addSecs(undoSeconds));
    }
  }

  EXPECT_EQ(sent.pending.has_value(), c.pendingKept);
  // A send that stays unclear keeps the start of the first attempt. Restarting the clock on each
  // try would make the item the first attempt created look too old to match.
  if (sent.pending && earlier) {
    EXPECT_EQ(sent.pending->start, earlier->start);  // the same lost send, still unknown
  } else if (sent.pending) {
    EXPECT_GE(sent.pending->start, before);
    EXPECT_LE(sent.pending->start, after);
  }
}

// An item as the server returns it after a send, with a status the case chooses. Scripted this way
// the answer can say "sent" at once, without waiting for an undo time to pass.
FakeAnswer itemAnswer(const char* status) {
  return FakeAnswer::json({{"id", "out_7"},
                           {"accountId", "acc_a"},
                           {"status", status},
                           {"sendAt", FakeStore::now().toStdString()},
                           {"sentAt", nullptr},
                           {"error", nullptr},
                           {"to", Json::array({{{"name", nullptr}, {"email", "ann@x.org"}}})},
                           {"cc", Json::array()},
                           {"bcc", Json::array()},
                           {"subject", "Plans"},
                           {"createdAt", FakeStore::now().toStdString()}},
                          201);
}

void scriptSend(ComposeFlowTest& f, FakeAnswer answer) {
  f.scriptAnswer("POST", u"/outbox"_s, std::move(answer));
}
// Closes the connection of the next outbox lookup, so the flow cannot learn whether the message
// arrived. It has the signature of `arrange` and is also used directly as one.
void lookupFails(ComposeFlowTest& f) {
  f.scriptAnswer("GET", u"/outbox"_s, FakeAnswer::close());
}

using Kind = SendOutcome::Kind;

// In each case `posts` and `lookups` show the path taken: 1 and 0 for a clear answer, 1 and 1 when
// the answer was lost or a gateway spoke, 0 and 1 when an earlier send is found or its fate stays
// unknown. earlierSendNotFoundSendsAgain also has 1 and 1, but there the lookup comes first and
// clears the way for the new send.
INSTANTIATE_TEST_SUITE_P(
    Flow, Sends,
    ::testing::Values(
        SendCase{
            .name = "heldForUndo", .kind = Kind::sending, .undo = Undo::untilDeadline, .posts = 1},
        SendCase{.name = "sentAtOnce",
                 .arrange = [](ComposeFlowTest& f) { scriptSend(f, itemAnswer("sent")); },
                 .kind = Kind::sent,
                 .posts = 1},
        SendCase{.name = "sendingAtOnce",
                 .arrange = [](ComposeFlowTest& f) { scriptSend(f, itemAnswer("sending")); },
                 .kind = Kind::sending,
                 .posts = 1},
        SendCase{.name = "noUndoTime",
                 .arrange = [](ComposeFlowTest& f) { f.useUndoSeconds(0); },
                 .kind = Kind::sending,
                 .posts = 1},
        SendCase{.name = "longerUndoTime",
                 .arrange = [](ComposeFlowTest& f) { f.useUndoSeconds(30); },
                 .kind = Kind::sending,
                 .undo = Undo::untilDeadline,
                 .posts = 1},
        SendCase{.name = "scheduled",
                 .withSendTime = true,
                 .kind = Kind::scheduled,
                 .undo = Undo::untilSendTime,
                 .posts = 1},
        SendCase{.name = "withSendTimeButSentAtOnce",
                 .arrange = [](ComposeFlowTest& f) { scriptSend(f, itemAnswer("sent")); },
                 .withSendTime = true,
                 .kind = Kind::sent,
                 .posts = 1},
        // The answer is lost: the outbox is asked at once, and nothing goes twice.
        SendCase{.name = "lostAnswerFoundInTheOutbox",
                 .answerLost = true,
                 .kind = Kind::sending,
                 .foundInOutbox = true,
                 .undo = Undo::untilDeadline,
                 .posts = 1,
                 .lookups = 1},
        SendCase{.name = "gatewayTimeOutFoundInTheOutbox",
                 .arrange =
                     [](ComposeFlowTest& f) {
                       // The gateway gave up, but the server took the message.
                       f.storeItem("out_5", "scheduled");
                       // A 504 comes from a gateway and says nothing about the server behind it,
                       // so it is handled like a lost answer. The item stored just before is what
                       // the lookup then finds.
                       scriptSend(f, FakeAnswer::error(504, u"http_504"_s, u"Gateway Timeout"_s));
                     },
                 .kind = Kind::sending,
                 .foundInOutbox = true,
                 .undo = Undo::untilDeadline,
                 .posts = 1,
                 .lookups = 1},
        SendCase{.name = "lostAnswerFoundSentAlready",
                 .arrange =
                     [](ComposeFlowTest& f) {
                       // The stored item is already "sent", so the outcome is sent and offers no
                       // undo, although the item was found through a lookup.
                       f.storeItem("out_5", "sent");
                       scriptSend(f, FakeAnswer::close());
                     },
                 .kind = Kind::sent,
                 .foundInOutbox = true,
                 .posts = 1,
                 .lookups = 1},
        SendCase{.name = "lostAnswerNotInTheOutbox",
                 .arrange = [](ComposeFlowTest& f) { scriptSend(f, FakeAnswer::close()); },
                 .kind = Kind::notSent,
                 .posts = 1,
                 .lookups = 1,
                 .error = "network_error"},
        SendCase{.name = "gatewayErrorNotInTheOutbox",
                 .arrange =
                     [](ComposeFlowTest& f) {
                       // The same doubt as after a 504, but the outbox is empty. The lookup
                       // settles that nothing arrived, and the gateway's own code is reported as
                       // the error.
                       scriptSend(f, FakeAnswer::error(502, u"http_502"_s, u"Bad Gateway"_s));
                     },
                 .kind = Kind::notSent,
                 .posts = 1,
                 .lookups = 1,
                 .error = "http_502"},
        SendCase{.name = "lostAnswerAndNoOutbox",
                 .arrange =
                     [](ComposeFlowTest& f) {
                       // Both the send and the lookup fail, so neither "sent" nor "not sent" can
                       // be claimed. The outcome is unclear and keeps the pending send, which a
                       // later attempt passes back in to ask again.
                       scriptSend(f, FakeAnswer::close());
                       lookupFails(f);
                     },
                 .kind = Kind::unclear,
                 .posts = 1,
                 .lookups = 1,
                 .pendingKept = true,
                 .error = "network_error"},
        // An item the client knew before the send is never taken for it.
        SendCase{.name = "lostAnswerOnlyAnItemKnownBefore",
                 .arrange =
                     [](ComposeFlowTest& f) {
                       // The order is the point of this case: the item is stored and then loaded,
                       // so the client knows it before the send starts. It has the same content as
                       // the message, and taking it for the lost send would report success for a
                       // message that never arrived.
                       f.storeItem("out_5", "scheduled");
                       f.loadOutbox();
                       scriptSend(f, FakeAnswer::close());
                     },
                 .kind = Kind::notSent,
                 .posts = 1,
                 .lookups = 1,
                 .error = "network_error"},
        // The server refused or failed without a doubt: nothing is looked up.
        SendCase{.name = "refused",
                 .arrange =
                     [](ComposeFlowTest& f) {
                       // A 400 means that the server read the message and turned it down, so there
                       // is nothing to look up.
                       scriptSend(f, FakeAnswer::error(400, u"validation_error"_s, u"Bad"_s));
                     },
                 .kind = Kind::notSent,
                 .posts = 1,
                 .error = "validation_error"},
        SendCase{.name = "serverError",
                 .arrange =
                     [](ComposeFlowTest& f) {
                       // A 500 with the server's own code counts as a definite failure, unlike the
                       // 502 and 504 above, which leave the message's fate open.
                       scriptSend(f, FakeAnswer::error(500, u"internal_error"_s, u"Oops"_s));
                     },
                 .kind = Kind::notSent,
                 .posts = 1,
                 .error = "internal_error"},
        SendCase{.name = "serverUnavailableItself",
                 .arrange =
                     [](ComposeFlowTest& f) {
                       // The code "unavailable" comes from the server itself, so this 503 is a
                       // clear refusal and needs no lookup.
                       scriptSend(f, FakeAnswer::error(503, u"unavailable"_s, u"Later"_s));
                     },
                 .kind = Kind::notSent,
                 .posts = 1,
                 .error = "unavailable"},
        // An earlier send's answer was lost: the outbox is asked before anything is sent.
        SendCase{.name = "earlierSendFound",
                 .arrange = [](ComposeFlowTest& f) { f.storeItem("out_5", "scheduled"); },
                 .earlierSend = 2,
                 .kind = Kind::sending,
                 .foundInOutbox = true,
                 .undo = Undo::untilDeadline,
                 .lookups = 1},
        SendCase{.name = "earlierSendFoundAfterItsUndoTime",
                 .arrange = [](ComposeFlowTest& f) { f.storeItem("out_5", "scheduled", 60); },
                 .earlierSend = 60,
                 .kind = Kind::sending,
                 .foundInOutbox = true,
                 .lookups = 1},
        SendCase{.name = "earlierSendFoundSent",
                 .arrange = [](ComposeFlowTest& f) { f.storeItem("out_5", "sent", 60); },
                 .earlierSend = 60,
                 .kind = Kind::sent,
                 .foundInOutbox = true,
                 .lookups = 1},
        SendCase{.name = "earlierSendNotFoundSendsAgain",
                 .earlierSend = 2,
                 .kind = Kind::sending,
                 .undo = Undo::untilDeadline,
                 .posts = 1,
                 .lookups = 1},
        SendCase{.name = "earlierSendAndNoOutbox",
                 .arrange = lookupFails,
                 .earlierSend = 2,
                 .kind = Kind::unclear,
                 .lookups = 1,
                 .pendingKept = true,
                 .error = "network_error"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- undo
// ----------------------------------------------------------------------------------------

struct UndoCase {
  // `arrange` receives the id of the item just sent, because it has to change that very item, or
  // the answer to its removal, between the send and the undo.
  const char* name;
  // What became of the item on the server (its id given) before Undo.
  std::function<void(ComposeFlowTest&, const QString&)> arrange = [](ComposeFlowTest&,
                                                                     const QString&) {};
  UndoSendOutcome::Kind kind;
  const char* error = "";
};

void PrintTo(const UndoCase& c, std::ostream* out) {
  *out << c.name;
}

class Undos : public ComposeFlowTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(Undos, EndAsTheServerAnswers) {
  const UndoCase& c = GetParam();
  const ComposeFlow flow = ComposeFlow::of(scope());
  // A real send comes first, so the undo works on an item the server created itself. The two
  // assertions stop the test if the message is not in a state that can be undone.
  const SendOutcome sent = await(flow.send(message(), std::nullopt));
  ASSERT_EQ(sent.kind, SendOutcome::Kind::sending);
  ASSERT_TRUE(sent.undoable);
  const QString id = sent.item->id;
  c.arrange(*this, id);

  const UndoSendOutcome undone = await(flow.undo(id));
  EXPECT_EQ(undone.kind, c.kind);
  EXPECT_EQ(codeOf(undone.error), QString::fromLatin1(c.error));
  // Exactly one request in every case, the failing ones included: an undo is not repeated by
  // itself.
  EXPECT_EQ(requestsTo("DELETE", "/outbox/:id"), 1);
  // A draft comes back only when the send was cancelled. In the other cases there is no message to
  // put back into the compose screen.
  EXPECT_EQ(undone.draft.has_value(), c.kind == UndoSendOutcome::Kind::cancelled);
  if (undone.draft) {
    EXPECT_EQ(undone.draft->subject, u"Plans"_s);
    EXPECT_EQ(undone.draft->to, message().to);
    EXPECT_EQ(undone.draft->bodyText, message().bodyText);
    EXPECT_EQ((*storedItem(id))["status"], "cancelled");
  }
}

// Makes an `arrange` function that gives the sent item another status, as if it had moved on at
// the server. The pointer is captured, not the text, so `status` must outlive the cases; string
// literals do.
auto itemStatus(const char* status) {
  return
      [status](ComposeFlowTest& f, const QString& id) { (*f.storedItem(id))["status"] = status; };
}

// An item that is "sent" or "sending" makes the undo too late, which is a proper outcome without
// an error code. An item cancelled elsewhere, a closed connection and a server error count as
// failures, each with its code.
INSTANTIATE_TEST_SUITE_P(
    Flow, Undos,
    ::testing::Values(UndoCase{.name = "cancelled", .kind = UndoSendOutcome::Kind::cancelled},
                      UndoCase{.name = "alreadySent",
                               .arrange = itemStatus("sent"),
                               .kind = UndoSendOutcome::Kind::tooLate},
                      UndoCase{.name = "sendingNow",
                               .arrange = itemStatus("sending"),
                               .kind = UndoSendOutcome::Kind::tooLate},
                      UndoCase{.name = "cancelledElsewhere",
                               .arrange = itemStatus("cancelled"),
                               .kind = UndoSendOutcome::Kind::failed,
                               .error = "not_found"},
                      UndoCase{.name = "noAnswer",
                               .arrange =
                                   [](ComposeFlowTest& f, const QString&) {
                                     // With the connection closed the flow cannot tell whether the
                                     // item was cancelled, so it reports a failure with
                                     // "network_error" and gives back no draft.
                                     f.scriptAnswer("DELETE", u"/outbox/:id"_s,
                                                    FakeAnswer::close());
                                   },
                               .kind = UndoSendOutcome::Kind::failed,
                               .error = "network_error"},
                      UndoCase{.name = "serverError",
                               .arrange =
                                   [](ComposeFlowTest& f, const QString&) {
                                     f.scriptAnswer(
                                         "DELETE", u"/outbox/:id"_s,
                                         FakeAnswer::error(500, u"internal_error"_s, u"Oops"_s));
                                   },
                               .kind = UndoSendOutcome::Kind::failed,
                               .error = "internal_error"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
