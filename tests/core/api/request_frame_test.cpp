/*
 * Scripts answers on a fake server and checks the handling that the client's calls share: how a
 * failure becomes an exception, when the unauthorized callback runs, which headers go out, when a
 * call times out and that it is sent once. A test scripts the server, makes the call, awaits it
 * and compares the exception or the recorded requests. Where fake timers are used, they reach the
 * client through HttpApiOptions, and the test first waits for the request to arrive at the server
 * and then moves the clock.
 */
#include "api_fixture.h"

#include "core/models/json.h"
#include "platform/async/fake_timer_service.h"

#include <QBuffer>
#include <QTcpServer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Expected word for word when a successful status comes with a body that is not readable JSON, so
// a new wording in the client has to be repeated here.
const QString kUnexpected = QStringLiteral(
    "The server sent an unexpected answer. Check your connection and the server address.");

// One scripted answer and the exception it has to become. The status is that of the answer, even a
// 200 with an unreadable body, and 0 when the connection failed before the answer was complete.
struct FailureCase {
  const char* name;
  FakeAnswer answer;
  int status;
  QString code;
  QString message;  // empty: any non-empty message
  // Without a value the exception must carry no details. A JSON null sent by the server counts as
  // no details too.
  std::optional<Json> details;
};

// GoogleTest finds this overload through the argument's namespace and uses it to name the case in
// a failure message, in place of a dump of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureTable : public ApiFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTable, MapsTheAnswerToItsApiException) {
  const FailureCase& c = GetParam();
  server.script("GET", QStringLiteral("/settings"), c.answer);

  const ApiException e = awaitApiError(client()->getSettings());

  EXPECT_EQ(e.statusCode(), c.status);
  EXPECT_EQ(e.code(), c.code);
  if (c.message.isEmpty()) {
    EXPECT_FALSE(e.message().isEmpty());
  } else {
    EXPECT_EQ(e.message(), c.message);
  }
  // Both sides are optionals, so absent details and details that hold a value do not compare
  // equal.
  EXPECT_EQ(e.details(), c.details);
}

// Works on its own copy of the answer. An empty reason with 503 must still give "Service
// Unavailable", so the client cannot rely on the status line for that text.
FakeAnswer withReason(FakeAnswer a, QByteArray reason) {
  a.reason = std::move(reason);
  return a;
}

// The server's error object counts only if both its code and its message are texts. Otherwise the
// code is built from the status and the message is the reason phrase: a 400 whose code is the
// number 7 becomes http_400 with "Bad Request". A 200 that cannot be parsed becomes
// invalid_response. In the UTF-8 case the byte C3 opens a two-byte character, but 28 cannot
// continue one. A closed connection or a body that breaks off gives network_error with status 0,
// whatever had arrived before.
INSTANTIATE_TEST_SUITE_P(
    RequestFrame, FailureTable,
    ::testing::Values(
        FailureCase{"ErrorObject", FakeAnswer::error(409, u"conflict"_s, u"Exists"_s), 409,
                    u"conflict"_s, u"Exists"_s, std::nullopt},
        FailureCase{"ErrorObjectWithDetails",
                    FakeAnswer::error(422, u"validation_error"_s, u"Bad"_s,
                                      Json::array({{{"path", "name"}}})),
                    422, u"validation_error"_s, u"Bad"_s, Json::array({{{"path", "name"}}})},
        FailureCase{"ErrorObjectWithNullDetails",
                    FakeAnswer::error(400, u"bad"_s, u"Bad"_s, Json(nullptr)), 400, u"bad"_s,
                    u"Bad"_s, std::nullopt},
        FailureCase{"EmptyBody", FakeAnswer::bare(502), 502, u"http_502"_s, u"Bad Gateway"_s,
                    std::nullopt},
        FailureCase{"HtmlBody", FakeAnswer::notJson(500), 500, u"http_500"_s,
                    u"Internal Server Error"_s, std::nullopt},
        FailureCase{"CodeIsANumber",
                    FakeAnswer::json({{"error", {{"code", 7}, {"message", "m"}}}}, 400), 400,
                    u"http_400"_s, u"Bad Request"_s, std::nullopt},
        FailureCase{"MessageMissing", FakeAnswer::json({{"error", {{"code", "x"}}}}, 403), 403,
                    u"http_403"_s, u"Forbidden"_s, std::nullopt},
        FailureCase{"ErrorIsAText", FakeAnswer::json({{"error", "nope"}}, 404), 404, u"http_404"_s,
                    u"Not Found"_s, std::nullopt},
        FailureCase{"OwnReasonPhrase", withReason(FakeAnswer::bare(418), "I'm a teapot"), 418,
                    u"http_418"_s, u"I'm a teapot"_s, std::nullopt},
        FailureCase{"NoReasonPhrase", withReason(FakeAnswer::bare(503), ""), 503, u"http_503"_s,
                    u"Service Unavailable"_s, std::nullopt},
        FailureCase{"SuccessNotJson", FakeAnswer::notJson(200), 200, u"invalid_response"_s,
                    kUnexpected, std::nullopt},
        FailureCase{"SuccessTruncatedJson", FakeAnswer::raw(200, R"({"trashRetentionDays": 3)", {}),
                    200, u"invalid_response"_s, kUnexpected, std::nullopt},
        FailureCase{"SuccessInvalidUtf8", FakeAnswer::raw(200, "{\"a\":\"\xC3\x28\"}", {}), 200,
                    u"invalid_response"_s, kUnexpected, std::nullopt},
        FailureCase{
            "ConnectionClosed", FakeAnswer::close(), 0, u"network_error"_s, {}, std::nullopt},
        FailureCase{"BodyCutOff",
                    FakeAnswer::cutOff(R"({"trashRetentionDays":)", 400),
                    0,
                    u"network_error"_s,
                    {},
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiFixture, AClosedPortIsANetworkError) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  // Listening made the system pick a free port; closing it leaves a port number on which nothing
  // answers, so the connection is refused.
  probe.close();
  auto api = std::make_shared<HttpQuillpostApi>(
      network, QUrl(u"http://127.0.0.1:"_s + QString::number(port)), std::nullopt);

  const ApiException e = awaitApiError(api->getHealth());

  EXPECT_EQ(e.statusCode(), 0);
  EXPECT_EQ(e.code(), u"network_error");
  EXPECT_FALSE(e.message().isEmpty());
  EXPECT_EQ(e.details(), std::nullopt);
}

TEST_F(ApiFixture, AnEmptySuccessIsNothingForCallsWithoutAnswerButAShapeErrorForTheOthers) {
  // Both answers are successes without a body. deleteTag() has nothing to read and accepts that,
  // while getSettings() needs an object and fails in reading, hence a JsonReadError and not an
  // ApiException.
  server.script("DELETE", u"/tags/:id"_s, FakeAnswer::empty(204));
  server.script("GET", u"/settings"_s, FakeAnswer::empty(200));
  auto api = client();

  EXPECT_NO_THROW(await(api->deleteTag(u"tag_1"_s)));
  EXPECT_THROW(await(api->getSettings()), JsonReadError);
}

TEST_F(ApiFixture, AnAnswerOfTheWrongShapeIsAJsonReadError) {
  // All three are valid JSON: an array in place of the object, a text where a number belongs, and
  // a bare text. Parsing succeeds, so the error has to come from reading the settings out of the
  // value.
  const Json answers[] = {Json::array(), Json{{"trashRetentionDays", "30"}}, Json("text")};
  auto api = client();
  for (const Json& answer : answers) {
    SCOPED_TRACE(answer.dump());
    server.script("GET", u"/settings"_s, FakeAnswer::json(answer));
    EXPECT_THROW(await(api->getSettings()), JsonReadError);
  }
}

TEST_F(ApiFixture, ANonJsonBodyFailsAlsoACallWhoseAnswerIsIgnored) {
  // The body is parsed even though the caller has no use for it. An HTML page sent with status 200
  // must not pass for a sync that was started.
  server.script("POST", u"/accounts/:id/sync"_s, FakeAnswer::notJson(200));
  const ApiException e = awaitApiError(client()->syncAccount(u"acc_1"_s));
  EXPECT_EQ(e.code(), u"invalid_response");
}

TEST_F(ApiFixture, HugeAndDeeplyNestedAnswersFailCleanly) {
  // The brackets balance, so this is well-formed JSON, but 200000 levels deep, where a reader that
  // recurses once per level can run out of stack. With status 200 it has to end as
  // invalid_response. With status 500 the body is merely unusable as an error object, and the code
  // falls back to http_500.
  const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
  server.script("GET", u"/settings"_s, FakeAnswer::raw(200, deep, {}));
  EXPECT_EQ(awaitApiError(client()->getSettings()).code(), u"invalid_response");
  server.script("GET", u"/settings"_s, FakeAnswer::raw(500, deep, {}));
  EXPECT_EQ(awaitApiError(client()->getSettings()).code(), u"http_500");

  // Below the answer limit a large answer is read (and fails for its shape); above it, not.
  Json big = Json::object();
  // The kind of exception shows on which side of the limit an answer fell. The 8 MiB object is
  // parsed and then lacks the settings' fields, a JsonReadError; the 20 MiB one is rejected before
  // that, an ApiException. Both sizes have to stay on their side if the limit is changed.
  big["padding"] = std::string(8 * 1024 * 1024, 'x');
  server.script("GET", u"/settings"_s, FakeAnswer::json(big));
  EXPECT_THROW(await(client()->getSettings()), JsonReadError);
  big["padding"] = std::string(20 * 1024 * 1024, 'x');
  server.script("GET", u"/settings"_s, FakeAnswer::json(big));
  EXPECT_EQ(awaitApiError(client()->getSettings()).code(), u"invalid_response");
}

// --- Unauthorized ---------------------------------------------------------------------------

struct UnauthorizedCase {
  const char* name;
  // When false, the client is built without any token, so there is none the server could have
  // refused.
  bool withToken;
  FakeAnswer answer;
  int expectedCalls;
};

void PrintTo(const UnauthorizedCase& c, std::ostream* os) {
  *os << c.name;
}

class UnauthorizedRule : public ApiFixture,
                         public ::testing::WithParamInterface<UnauthorizedCase> {};

TEST_P(UnauthorizedRule, CallsBackOnceOnlyForAHeldTokenAndTheCodeUnauthorized) {
  const UnauthorizedCase& c = GetParam();
  server.script("GET", u"/settings"_s, c.answer);
  int calls = 0;
  HttpApiOptions options;
  options.onUnauthorized = [&calls] { ++calls; };
  auto api = client(c.withToken ? std::optional(u"tok"_s) : std::nullopt, std::move(options));
  auto result = api->getSettings();
  // The value -1 sets a handler that never ran apart from one that ran before the callback did,
  // which would record 0.
  int callsWhenFailed = -1;
  // Notes how many callbacks had run at the moment the error reached the caller, then throws the
  // same exception on, so that awaitApiError() still receives it.
  auto seen = result.onError([&](std::exception_ptr e) -> Settings {
    callsWhenFailed = calls;
    std::rethrow_exception(e);
  });

  const ApiException e = awaitApiError(seen);

  EXPECT_EQ(calls, c.expectedCalls);
  EXPECT_EQ(callsWhenFailed, c.expectedCalls) << "the callback runs before the caller sees it";
  EXPECT_EQ(e.statusCode(), c.answer.status);
}

// The error code decides, not the status: "unauthorized" counts with 401, 403 and 500 alike. A 401
// with an empty body, an HTML page or the code invalid_credentials leaves the callback alone, so a
// mistyped password does not end a session.
INSTANTIATE_TEST_SUITE_P(
    RequestFrame, UnauthorizedRule,
    ::testing::Values(
        UnauthorizedCase{"Status401", true, FakeAnswer::error(401, u"unauthorized"_s, u"Gone"_s),
                         1},
        UnauthorizedCase{"Status403", true, FakeAnswer::error(403, u"unauthorized"_s, u"No"_s), 1},
        UnauthorizedCase{"Status500", true, FakeAnswer::error(500, u"unauthorized"_s, u"No"_s), 1},
        UnauthorizedCase{"WithoutToken", false,
                         FakeAnswer::error(401, u"unauthorized"_s, u"Gone"_s), 0},
        UnauthorizedCase{"EmptyBody401", true, FakeAnswer::bare(401), 0},
        UnauthorizedCase{"NonJson401", true, FakeAnswer::notJson(401), 0},
        UnauthorizedCase{"OtherCode401", true,
                         FakeAnswer::error(401, u"invalid_credentials"_s, u"Wrong"_s), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiFixture, AChallengeToAuthenticateIsAnOrdinaryAnswer) {
  FakeAnswer challenge = FakeAnswer::error(401, u"unauthorized"_s, u"Gone"_s);
  // QNetworkAccessManager reacts to this header with an authentication step of its own. The caller
  // must still get the server's error object, as for a 401 without the header.
  challenge.headers.append(
      qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"quillpost\"")));
  server.script("POST", u"/outbox"_s, challenge);
  int calls = 0;
  HttpApiOptions options;
  options.onUnauthorized = [&calls] { ++calls; };

  const ApiException e =
      awaitApiError(client(u"t"_s, std::move(options))->send(ComposeInput{.accountId = u"a"_s}));

  EXPECT_EQ(e.statusCode(), 401);
  EXPECT_EQ(e.code(), u"unauthorized");
  EXPECT_EQ(calls, 1);
  // A second POST to the outbox could send the mail twice.
  EXPECT_EQ(server.requestsTo("POST", u"/outbox"_s).size(), 1);
}

// --- Headers --------------------------------------------------------------------------------

TEST_F(ApiFixture, SendsAcceptAlwaysTheJsonTypeOnlyWithABodyAndTheTokenOnlyWhenHeld) {
  await(client()->getSettings());
  EXPECT_EQ(lastRequest().header("accept"), "application/json");
  EXPECT_EQ(lastRequest().header("authorization"), QByteArray("Bearer ") + kToken);
  EXPECT_FALSE(lastRequest().hasHeader("content-type"));

  await(client()->createTag(u"Work"_s, u"#112233"_s));
  EXPECT_EQ(lastRequest().header("content-type"), "application/json; charset=utf-8");

  // A client without a token leaves the header out altogether; it does not send an empty one.
  await(client(std::nullopt)->getHealth());
  EXPECT_FALSE(lastRequest().hasHeader("authorization"));
}

TEST(RequestFrameBase, ServesAServerOnASubPath) {
  FakeServer server(nullptr, u"/mail"_s);
  ASSERT_TRUE(server.start());
  auto network = std::make_shared<QNetworkAccessManager>();
  // The slashes at the end of the base address must not show up in the request: /mail/// still
  // leads to /mail/api/v1/health.
  HttpQuillpostApi api(network, QUrl(server.serverUrl().toString() + u"///"_s), std::nullopt);

  const Health health = await(api.getHealth());

  EXPECT_EQ(health.status, u"ok");
  EXPECT_EQ(server.requests().last().path, "/mail/api/v1/health");
}

// --- Time-outs ------------------------------------------------------------------------------

HttpApiOptions shortTimeouts(std::chrono::milliseconds request,
                             std::chrono::milliseconds transfer) {
  // Leaves the timers unset, so a client with these options runs on real time.
  HttpApiOptions options;
  options.requestTimeout = request;
  options.transferTimeout = transfer;
  return options;
}

// The time-outs run on the fake timers: a busy machine does not decide what times out.
HttpApiOptions shortTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds transfer,
                             FakeTimerService& timers) {
  HttpApiOptions options = shortTimeouts(request, transfer);
  // The options keep a plain pointer, so the fake timers must outlive the client. The tests
  // declare them before it for that reason.
  options.timers = &timers;
  return options;
}

TEST_F(ApiFixture, TimesOutAServerThatNeverAnswers) {
  FakeTimerService timers;
  server.script("GET", u"/settings"_s, FakeAnswer::hang());
  auto result = client(u"t"_s, shortTimeouts(200ms, 5s, timers))->getSettings();
  // The request at the server shows that the call is under way. Only then may the clock jump, or
  // the jump could come before the time-out was started.
  ASSERT_TRUE(spinUntil([&] { return !server.requests().isEmpty(); }));
  timers.advance(200ms);
  const ApiException e = awaitApiError(result);
  EXPECT_EQ(e.statusCode(), 0);
  EXPECT_EQ(e.code(), u"timeout");
  EXPECT_EQ(e.message(), u"The server did not respond in time.");
}

// The time-out is one for the whole exchange: bytes that keep coming do not put it off. On real
// timers, as the bytes come in real time: however slow the machine, the trickle is slower.
TEST_F(ApiFixture, TimesOutABodyThatTricklesPastTheDeadline) {
  // These are the server's complete, valid settings. Had the body arrived in full, the call would
  // have succeeded, so only the deadline can make it fail.
  const QByteArray body = QByteArray::fromStdString(server.store().settings.dump());
  server.script("GET", u"/settings"_s, FakeAnswer::trickle(body, 4, 40));
  const ApiException e = awaitApiError(client(u"t"_s, shortTimeouts(300ms, 5s))->getSettings());
  EXPECT_EQ(e.code(), u"timeout");
}

TEST_F(ApiFixture, AnAnswerWithinTheTimeOutSucceeds) {
  FakeTimerService timers;
  // The server keeps the request until release(), so the test decides at which point of the fake
  // time the answer leaves.
  auto answer = server.hold("GET", u"/settings"_s);
  auto result = client(QString::fromLatin1(kToken), shortTimeouts(2s, 2s, timers))->getSettings();
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  // One millisecond short of the two-second limit the call must still be open, and an answer at
  // that point still counts.
  timers.advance(2s - 1ms);
  EXPECT_FALSE(result.isSettled());
  answer->release();
  EXPECT_NO_THROW(await(result));
  EXPECT_EQ(timers.activeCount(), 0u) << "the time-out ends with the answer";
}

TEST_F(ApiFixture, DownloadsRunOnTheTransferTimeOut) {
  FakeTimerService timers;
  server.store().files.insert(u"msg_1/raw"_s, {"raw mail", "message/rfc822", {}});
  // The two limits lie far apart, so that a call ending at 100 ms would betray the wrong one.
  auto api = client(QString::fromLatin1(kToken), shortTimeouts(100ms, 3s, timers));
  auto answer = server.hold("GET", u"/messages/:id/raw"_s);
  auto download = api->downloadRaw(u"msg_1"_s);
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  // With 400 ms gone, the 100 ms for ordinary requests are over but the 3 s for transfers are not.
  timers.advance(400ms);
  EXPECT_FALSE(download.isSettled()) << "past the request time-out, within the transfer's";
  answer->release();
  EXPECT_NO_THROW(await(download));

  server.script("GET", u"/messages/:id/raw"_s, FakeAnswer::hang());
  auto hung = api->downloadRaw(u"msg_1"_s);
  // The count includes the first download, so the second request is the one to wait for.
  ASSERT_TRUE(spinUntil([&] { return server.requestsTo("GET", u"/messages/:id/raw"_s).size() == 2; }));
  // The limit runs from the start of this second download, not from the start of the clock, which
  // already stands at 400 ms. At 2999 ms the call is open, and one more millisecond ends it.
  timers.advance(3s - 1ms);
  EXPECT_FALSE(hung.isSettled());
  timers.advance(1ms);
  EXPECT_EQ(awaitApiError(hung).code(), u"timeout");
}

TEST_F(ApiFixture, TheDefaultTimeOutsAreThirtySecondsAndFiveMinutesForTransfers) {
  // A call, and the limit it must get when the options name none. Each call drops its value, so
  // that the three result types fit one function type.
  const struct {
    const char* name;
    std::chrono::milliseconds timeout;
    std::function<Future<void>(HttpQuillpostApi&)> call;
  } cases[] = {
      {"json", 30s, [](HttpQuillpostApi& a) { return a.getSettings().then([](const auto&) {}); }},
      {"download", 300s,
       [](HttpQuillpostApi& a) { return a.downloadRaw(u"m"_s).then([](const auto&) {}); }},
      {"upload", 300s,
       [](HttpQuillpostApi& a) {
         auto file = std::make_shared<QBuffer>();
         // The data has to be set before the buffer is opened, as QBuffer ignores setData() while
         // it is open.
         file->setData("x");
         file->open(QIODevice::ReadOnly);
         return a.upload(file, u"x"_s, 1).then([](const auto&) {});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New timers for each case, so that the count of active ones at the end covers this call
    // alone.
    FakeTimerService timers;
    HttpApiOptions options;
    options.timers = &timers;
    // Without this the wait below would be satisfied by the request of the case before, and the
    // clock would move too early.
    server.clearRequests();
    // All three routes hang in every round, so the loop need not know which of them the case
    // calls.
    server.script("GET", u"/settings"_s, FakeAnswer::hang());
    server.script("GET", u"/messages/:id/raw"_s, FakeAnswer::hang());
    server.script("POST", u"/uploads"_s, FakeAnswer::hang());
    auto api = client(u"t"_s, std::move(options));
    auto result = c.call(*api);
    ASSERT_TRUE(spinUntil([&] { return !server.requests().isEmpty(); }));

    // Checking one millisecond before and then at the limit pins the default exactly; a shorter or
    // a longer one fails.
    timers.advance(c.timeout - 1ms);
    EXPECT_FALSE(result.isSettled());
    timers.advance(1ms);

    EXPECT_EQ(awaitApiError(result).code(), u"timeout");
    EXPECT_EQ(timers.activeCount(), 0u);
    // A case uses only one of the three hanging answers. The others are removed here and do not
    // pile up for the next round.
    server.clearScripts();
  }
}

TEST_F(ApiFixture, ATimerIsCancelledWhenTheAnswerCame) {
  FakeTimerService timers;
  HttpApiOptions options;
  options.timers = &timers;
  await(client(QString::fromLatin1(kToken), std::move(options))->getSettings());
  // A timer left running would fire later for a call that is already finished.
  EXPECT_EQ(timers.activeCount(), 0u);
}

// --- Sent once ------------------------------------------------------------------------------

struct SentOnceCase {
  const char* name;
  // Method and pattern serve twice: to place the closing answer on the route and to count the
  // requests that reached it.
  QByteArray method;
  QString pattern;
  std::function<Future<void>(HttpQuillpostApi&)> call;
};

void PrintTo(const SentOnceCase& c, std::ostream* os) {
  *os << c.name;
}

class SentOnce : public ApiFixture, public ::testing::WithParamInterface<SentOnceCase> {};

// Qt itself sends a request again when the connection closes before the status line.
TEST_P(SentOnce, ACallIsNeverSentTwiceWhenTheConnectionDropsBeforeTheAnswer) {
  const SentOnceCase& c = GetParam();
  auto api = client();
  // Both kinds of connection matter: when a kept-alive one closes before the status line, it looks
  // like one that had merely gone stale, a usual reason to send again.
  for (const bool reused : {false, true}) {
    SCOPED_TRACE(reused ? "on a kept-alive connection" : "on a new connection");
    if (reused) await(api->getSettings());  // leaves a connection open for the next request
    // Clears the first round's request, which would otherwise be counted along with the second's.
    server.clearRequests();
    server.script(c.method, c.pattern, FakeAnswer::close());

    const ApiException e = awaitApiError(c.call(*api));

    EXPECT_EQ(e.statusCode(), 0);
    EXPECT_EQ(e.code(), u"network_error");
    // The caller gets the error and decides about another try, because the server may have acted
    // on the request before it closed the connection.
    EXPECT_EQ(server.requestsTo(c.method, c.pattern).size(), 1);
    server.clearScripts();
  }
}

// Turns a call's result into a Future<void>, so that calls with different result types fit the one
// function type of the table. The function given to then() handles the value only; a failure has
// to come through to the test.
template <class T>
Future<void> dropValue(Future<T> f) {
  return f.then([](const T&) {});
}

// Requests with and without a body, reads, a delete and both kinds of transfer are listed, since
// protection against resending that covers only some of them would go unnoticed.
INSTANTIATE_TEST_SUITE_P(
    RequestFrame, SentOnce,
    ::testing::Values(
        SentOnceCase{"PostWithBody", "POST", u"/outbox"_s,
                     [](HttpQuillpostApi& api) {
                       return dropValue(api.send(ComposeInput{.accountId = u"acc_1"_s}));
                     }},
        SentOnceCase{"PostWithoutBody", "POST", u"/messages/trash/empty"_s,
                     [](HttpQuillpostApi& api) { return dropValue(api.emptyTrash()); }},
        SentOnceCase{"Get", "GET", u"/counts"_s,
                     [](HttpQuillpostApi& api) { return dropValue(api.getCounts()); }},
        SentOnceCase{"Delete", "DELETE", u"/outbox/:id"_s,
                     [](HttpQuillpostApi& api) { return dropValue(api.cancelSend(u"out_1"_s)); }},
        SentOnceCase{"Download", "GET", u"/messages/:id/raw"_s,
                     [](HttpQuillpostApi& api) { return dropValue(api.downloadRaw(u"m"_s)); }},
        SentOnceCase{"Upload", "POST", u"/uploads"_s,
                     [](HttpQuillpostApi& api) {
                       auto file = std::make_shared<QBuffer>();
                       file->setData("file bytes");
                       file->open(QIODevice::ReadOnly);
                       // The last argument is the size in bytes, and "file bytes" has 10. It has
                       // to be kept in step with the data above.
                       return dropValue(api.upload(file, u"a.txt"_s, 10));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
