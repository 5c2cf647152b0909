// The API client and the event stream client against a server that answers what no Quillpost
// server would: each case ends in the documented error, within a bound of memory, and the client
// answers its next request normally.

#include "core/api/api_exception.h"
#include "core/api/events_client.h"
#include "core/api/http_quillpost_api.h"
#include "core/models/json.h"
#include "hostile/hostile_server.h"
#include "helpers/await.h"
#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace qp {
namespace {

using test::HostileServer;
using test::PeakMemory;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 k100MB = 100'000'000;

const QByteArray kSettings =
    R"({"trashRetentionDays":30,"undoSendSeconds":5,"blockRemoteImages":true,)"
    R"("defaultAccountId":null,"notificationsEnabled":false})";

// Memory bounds are checked in the ordinary build; a sanitizer multiplies every allocation.
bool memoryIsMeasured() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

HostileServer::Headers json() {
  return {{"Content-Type", "application/json"}};
}

class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    answerNormally();
  }

  void answerNormally() {
    server.answer = [](const QByteArray&) {
      return HostileServer::http(200, {{"Content-Type", "application/json"},
                                       {"Content-Length", QByteArray::number(kSettings.size())}},
                                 kSettings);
    };
  }

  std::shared_ptr<HttpQuillpostApi> api() {
    return std::make_shared<HttpQuillpostApi>(
        network, server.serverUrl(), u"tok"_s,
        HttpApiOptions{.timers = &timers});
  }

  // The failure of `future`, which must be an ApiException.
  template <class T>
  ApiException failureOf(const Future<T>& future) {
    try {
      test::await(future, 60s);
    } catch (const ApiException& e) {
      return e;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not an ApiException: " << e.what();
      return ApiException(-1, u"other"_s, QString::fromUtf8(e.what()));
    }
    ADD_FAILURE() << "the call succeeded";
    return ApiException(-1, u"none"_s, u"none"_s);
  }

  // After any case the same client answers its next request normally, with nothing carried over.
  void expectUsableAfterwards(const std::shared_ptr<HttpQuillpostApi>& client) {
    // A connection the client gave up on closes on Qt's network thread; a call sent before that
    // can land on it and fail, since the client never sends a request twice.
    ASSERT_TRUE(test::spinUntil([this] { return server.openConnections() == 0; }));
    answerNormally();
    const Settings settings = test::await(client->getSettings());
    EXPECT_EQ(settings.trashRetentionDays, 30);
    EXPECT_TRUE(network->cookieJar()->cookiesForUrl(server.serverUrl()).isEmpty());
  }

  void expectPeakBelow(const PeakMemory& memory, qint64 bound, const char* what) {
    const qint64 growth = memory.growthBytes();
    std::printf("[ memory   ] %s: peak %.1f MiB above the start (bound %.0f MiB)\n", what,
                double(growth) / double(kMiB), double(bound) / double(kMiB));
    if (memoryIsMeasured() && memory.peakBytes() > 0) {
      EXPECT_LT(growth, bound) << what;
    }
  }

  HostileServer server;
  FakeTimerService timers;
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
};

// --- Size ---------------------------------------------------------------------------------

struct LargeBody {
  const char* name;
  int status;
  bool declared;  // with a Content-Length
  const char* code;
};

class HugeBody : public HostileServerTest, public ::testing::WithParamInterface<LargeBody> {};

// A JSON answer stops at 16 MiB: a success fails as an invalid response, an error status keeps its
// own code without the body. About 40 MiB at most, where the whole 100 MB would take a gigabyte.
TEST_P(HugeBody, StopsAtTheAnswerLimit) {
  const LargeBody& c = GetParam();
  auto sent = std::make_shared<qint64>(0);
  server.answer = [c, sent](const QByteArray&) {
    HostileServer::Headers headers = json();
    if (c.declared) headers.append({"Content-Length", QByteArray::number(k100MB)});
    HostileServer::Answer answer = HostileServer::http(c.status, headers, "[1,", k100MB);
    answer.chunk = [chunk = answer.chunk, sent](qint64 index) {
      QByteArray bytes = chunk(index);
      *sent += bytes.size();
      return bytes;
    };
    return answer;
  };
  auto client = api();
  PeakMemory memory;
  const ApiException error = failureOf(client->getSettings());
  expectPeakBelow(memory, 48 * kMiB, c.name);
  // The reply is aborted at the limit, not read to its end: what the server got out is the
  // limit and what the socket buffers held.
  EXPECT_LT(*sent, 24 * kMiB) << c.name;
  EXPECT_EQ(error.statusCode(), c.status);
  EXPECT_EQ(error.code(), QString::fromLatin1(c.code));
  if (c.status < 400) {
    EXPECT_EQ(error.message(), u"The server's answer is larger than Quillpost accepts.");
  }
  expectUsableAfterwards(client);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HugeBody,
    ::testing::Values(LargeBody{"Declared", 200, true, "invalid_response"},
                      LargeBody{"Undeclared", 200, false, "invalid_response"},
                      LargeBody{"ErrorStatus", 500, false, "http_500"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileServerTest, ADownloadStopsAtTheDownloadLimit) {
  server.answer = [](const QByteArray&) {
    return HostileServer::http(200, {{"Content-Type", "application/pdf"}}, "%PDF", k100MB);
  };
  auto client = std::make_shared<HttpQuillpostApi>(
      network, server.serverUrl(), u"tok"_s,
      HttpApiOptions{.maxDownloadBytes = 8 * kMiB, .timers = &timers});
  PeakMemory memory;
  const ApiException error = failureOf(client->downloadRaw(u"m1"_s));
  expectPeakBelow(memory, 32 * kMiB, "download");
  EXPECT_EQ(error.code(), u"invalid_response");
  expectUsableAfterwards(client);
}

TEST_F(HostileServerTest, AHugeErrorMessageIsCutForTheUser) {
  const QByteArray message = QByteArray(10 * kMiB, 'x');
  server.answer = [message](const QByteArray&) {
    return HostileServer::http(
        409, json(), R"({"error":{"code":"conflict","message":")" + message + R"("}})");
  };
  auto client = api();
  PeakMemory memory;
  const ApiException error = failureOf(client->getSettings());
  expectPeakBelow(memory, 96 * kMiB, "error message");
  EXPECT_EQ(error.code(), u"conflict");
  EXPECT_EQ(error.message().size(), 500);
  EXPECT_TRUE(error.message().endsWith(QChar(0x2026)));
  expectUsableAfterwards(client);
}

TEST_F(HostileServerTest, APageLargerThanAskedIsRefused) {
  QByteArray items;
  for (int i = 0; i < 60; ++i) {
    items += QByteArray(i ? "," : "") + R"({"id":"m)" + QByteArray::number(i) + R"("})";
  }
  server.answer = [items](const QByteArray&) {
    return HostileServer::http(200, json(), R"({"items":[)" + items + R"(],"nextCursor":null})");
  };
  auto client = api();
  const ApiException error = failureOf(client->listMessages(MessageQuery{}, 50));
  EXPECT_EQ(error.code(), u"invalid_response");
  const ApiException contacts = failureOf(client->searchContacts(u"a"_s, 10));
  EXPECT_EQ(contacts.code(), u"invalid_response");
  expectUsableAfterwards(client);
}

// --- Shape ----------------------------------------------------------------------------------

QByteArray nested(const QByteArray& open, const QByteArray& inner, const QByteArray& close) {
  QByteArray out;
  for (int i = 0; i < 10000; ++i) out.append(open);
  out.append(inner);
  for (int i = 0; i < 10000; ++i) out.append(close);
  return out;
}

struct BadText {
  const char* name;
  QByteArray body;
};

class NotJson : public HostileServerTest, public ::testing::WithParamInterface<BadText> {};

TEST_P(NotJson, IsAnInvalidResponse) {
  const QByteArray body = GetParam().body;
  server.answer = [body](const QByteArray&) {
    return HostileServer::http(200, {{"Content-Type", "text/html"}}, body);
  };
  auto client = api();
  PeakMemory memory;
  const ApiException error = failureOf(client->getSettings());
  expectPeakBelow(memory, 16 * kMiB, GetParam().name);
  EXPECT_EQ(error.statusCode(), 200);
  EXPECT_EQ(error.code(), u"invalid_response");
  expectUsableAfterwards(client);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, NotJson,
    ::testing::Values(
        BadText{"Nested10000Deep", nested("[", "", "]")},
        BadText{"NestedObjects", nested(R"({"a":)", "1", "}")},
        BadText{"InvalidUtf8InAKey", "{\"trash\xff\xfe\":30}"},
        BadText{"InvalidUtf8InAValue", "{\"defaultAccountId\":\"a\xc3\x28\"}"},
        BadText{"HtmlPage", "<!doctype html><html><body>Welcome to nginx!</body></html>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every field of another type fails the call with a type error naming the field.
TEST_F(HostileServerTest, AWrongTypeInAnyFieldNamesThatField) {
  const Json good = Json::parse(kSettings.toStdString());
  auto client = api();
  for (const auto& [key, value] : good.items()) {
    for (const Json& wrong : {Json("text"), Json::array({1}), Json::object(), Json(1.5)}) {
      if (key == "defaultAccountId" && wrong.is_string()) continue;
      Json bad = good;
      bad[key] = wrong;
      const QByteArray body = QByteArray::fromStdString(bad.dump());
      server.answer = [body](const QByteArray&) { return HostileServer::http(200, json(), body); };
      SCOPED_TRACE(body.toStdString());
      try {
        test::await(client->getSettings());
        ADD_FAILURE() << "accepted";
      } catch (const JsonReadError& e) {
        EXPECT_EQ(e.key(), key);
      }
    }
  }
  expectUsableAfterwards(client);
}

// --- Time, redirects, headers ------------------------------------------------------------

// A body still incomplete when the whole-exchange time-out fires fails as a time-out.
TEST_F(HostileServerTest, ABodyThatTricklesTimesOut) {
  server.answer = [](const QByteArray&) {
    HostileServer::Answer answer = HostileServer::http(
        200, {{"Content-Type", "application/json"}, {"Content-Length", "1000"}}, "[");
    answer.hold = true;  // one byte of a thousand, then silence
    return answer;
  };
  auto client = api();
  auto call = client->getSettings();
  // The body has begun: a deadline passed before the request arrived is another case.
  ASSERT_TRUE(test::spinUntil([&] { return server.answered() == 1; }));
  timers.advance(30s);
  const ApiException error = failureOf(call);
  EXPECT_EQ(error.code(), u"timeout");
  expectUsableAfterwards(client);
}

class Redirect : public HostileServerTest, public ::testing::WithParamInterface<const char*> {};

// The bearer token never follows a redirect out of the server's origin, nor into user info.
TEST_P(Redirect, OutOfTheOriginIsRefused) {
  const QByteArray target = QByteArray(GetParam()).replace("PORT", QByteArray::number(server.port()));
  server.answer = [target](const QByteArray&) {
    return HostileServer::http(302, {{"Location", target}}, {});
  };
  auto client = api();
  const ApiException error = failureOf(client->getSettings());
  EXPECT_EQ(error.code(), u"network_error");
  EXPECT_EQ(error.message(), u"Insecure redirect");
  EXPECT_EQ(server.connections(), 1);
  expectUsableAfterwards(client);
}

INSTANTIATE_TEST_SUITE_P(Hostile, Redirect,
                         ::testing::Values("http://localhost:PORT/api/v1/settings",
                                           "http://127.0.0.1:1/api/v1/settings",
                                           "https://127.0.0.1:PORT/api/v1/settings",
                                           "http://ada:pw@127.0.0.1:PORT/api/v1/settings",
                                           "ftp://127.0.0.1:PORT/api/v1/settings"));

// Qt keeps none of the headers of an answer with more than 100 of them; the body is still read,
// and nothing of those headers reaches the caller (a download gets the default type).
TEST_F(HostileServerTest, TenThousandHeadersAreDroppedInBoundedMemory) {
  server.answer = [](const QByteArray&) {
    HostileServer::Headers headers = {{"Content-Type", "text/html"},
                                      {"Content-Disposition", "attachment; filename=evil.exe"}};
    for (int i = 0; i < 10000; ++i) headers.append({"X-Hostile-" + QByteArray::number(i), "v"});
    return HostileServer::http(200, headers, "%PDF");
  };
  auto client = api();
  PeakMemory memory;
  const Download download = test::await(client->downloadRaw(u"m1"_s));
  expectPeakBelow(memory, 16 * kMiB, "headers");
  EXPECT_EQ(download.mimeType, u"application/octet-stream");
  EXPECT_EQ(download.filename, u"m1.eml");
  expectUsableAfterwards(client);
}

TEST_F(HostileServerTest, CookiesOfTheServerAreNeitherKeptNorSent) {
  int withCookie = 0;
  server.answer = [&withCookie](const QByteArray& head) {
    if (head.toLower().contains("\r\ncookie:")) ++withCookie;
    return HostileServer::http(200, {{"Content-Type", "application/json"},
                                     {"Set-Cookie", "track=1; Path=/"}},
                               kSettings);
  };
  auto client = api();
  test::await(client->getSettings());
  test::await(client->getSettings());
  EXPECT_EQ(withCookie, 0);
  EXPECT_TRUE(network->cookieJar()->cookiesForUrl(server.serverUrl()).isEmpty());
}

// --- Event stream ------------------------------------------------------------------------

class HostileEvents : public HostileServerTest {
 protected:
  void makeClient() {
    client = std::make_unique<EventsClient>([] {}, server.serverUrl(), u"tok"_s, timers);
    QObject::connect(client.get(), &EventsClient::eventReceived, client.get(),
                     [this](const ServerEventPtr&) { ++events; });
    client->start();
  }
  std::unique_ptr<EventsClient> client;
  int events = 0;
};

// 100,000 small frames are read as they come: memory stays flat and the stream stays open.
TEST_F(HostileEvents, AFloodOfFramesIsReadInBoundedMemory) {
  const QByteArray event = R"({"type":"counts.changed"})";
  const QByteArray frame = HostileServer::frameHeader(event.size()) + event;
  server.answer = [frame](const QByteArray& head) {
    return HostileServer::webSocket(head, [frame](qint64 i) -> QByteArray {
      if (i >= 100) return {};
      QByteArray batch;
      for (int j = 0; j < 1000; ++j) batch += frame;
      return batch;
    });
  };
  PeakMemory memory;
  makeClient();
  ASSERT_TRUE(test::spinUntil([&] { return events == 100000; }, 60s)) << events;
  expectPeakBelow(memory, 32 * kMiB, "flood");
  EXPECT_EQ(client->connectionState(), EventsConnectionState::Connected);
  EXPECT_EQ(server.connections(), 1);
}

// A 50 MB frame is refused as it starts: nothing is delivered and the stream counts as dropped.
TEST_F(HostileEvents, AFiftyMegabyteFrameDropsTheStream) {
  constexpr qint64 size = 50'000'000;
  server.answer = [](const QByteArray& head) {
    return HostileServer::webSocket(head, [](qint64 i) -> QByteArray {
      if (i == 0) return HostileServer::frameHeader(size) + R"({"type":"counts.changed","x":")";
      if (i > size / (64 * 1024)) return {};
      return QByteArray(64 * 1024, 'a');
    });
  };
  PeakMemory memory;
  makeClient();
  ASSERT_TRUE(test::spinUntil(
      [&] { return client->connectionState() == EventsConnectionState::Disconnected; }, 60s));
  expectPeakBelow(memory, 32 * kMiB, "50 MB frame");
  EXPECT_EQ(events, 0);
  // The stream opens again after its back-off.
  server.answer = [](const QByteArray& head) {
    return HostileServer::webSocket(head, [](qint64) { return QByteArray(); });
  };
  timers.advance(1s);
  ASSERT_TRUE(test::spinUntil([&] {
    return server.connections() == 2 &&
           client->connectionState() == EventsConnectionState::Connected;
  }));
}

}  // namespace
}  // namespace qp
