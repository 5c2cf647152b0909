/*
 * Checks how an address typed by the user becomes either a server's details or a
 * ServerCheckException with a problem, a message and sometimes a detail. checkServer() gets a
 * factory that makes an API client for an address, asks for the health first and for the sign-in
 * status only if that went well. Most cases send real requests to the fixture's fake server, while
 * timeouts run on its manual timers and TLS errors come from a factory that throws. The last tests
 * cover the short form of an address and its way back through parseServerUrl().
 */
#include "features/auth/server_check.h"

#include "auth_fixture.h"
#include "core/api/api_exception.h"
#include "core/api/http_quillpost_api.h"
#include "core/api/server_url.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

namespace qp {
namespace {

using test::FakeAnswer;

class ServerCheckTest : public test::AuthFixture {
 protected:
  // The clients get the fixture's timers, so a test decides when a request times out. The factory
  // captures this and must not outlive the fixture.
  ApiForServer apiFor() {
    return [this](const QUrl& url) {
      HttpApiOptions options;
      options.timers = &timers;
      return std::make_shared<HttpQuillpostApi>(http, url, std::nullopt, options);
    };
  }

  // The failure of a check, or a test failure when it succeeded.
  ServerCheckException failureOf(const QString& input) {
    auto check = checkServer(apiFor(), input);
    // The check settles only while the event loop turns; result() then returns the details or
    // throws the stored failure.
    test::spinUntil([&] { return check.isSettled(); });
    try {
      check.result();
    } catch (const ServerCheckException& e) {
      // Only this type is caught. Another exception leaves the helper and fails the test by
      // itself.
      return e;
    }
    ADD_FAILURE() << "the check of " << input.toStdString() << " did not fail";
    // Only there because a value must be returned; ADD_FAILURE() has already failed the test.
    return {ServerProblem::serverError, {}, {}};
  }

  QString address() const { return server.serverUrl().toString(); }

  // One manager is shared by the clients the factory makes.
  std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
};

TEST_F(ServerCheckTest, AnswersTheBaseAddressAndTheSignInStatus) {
  server.store().registrationOpen = true;
  // The blanks around the address and the slash at its end have to go: the result is expected to
  // equal the bare server address.
  auto check = checkServer(apiFor(), u"  " + address() + u"/  ");
  const ServerInfo info = test::await(check);
  EXPECT_EQ(info.serverUrl, server.serverUrl());
  EXPECT_FALSE(info.status.setupRequired);
  EXPECT_TRUE(info.status.registrationOpen);
  EXPECT_EQ(info.displayName(), address());
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(server.requests()[0].path, "/api/v1/health");
  EXPECT_EQ(server.requests()[1].path, "/api/v1/auth/status");
  // Nobody is signed in at this point, so the status is asked for without credentials.
  EXPECT_FALSE(server.requests()[1].hasHeader("authorization"));
}

TEST_F(ServerCheckTest, InvalidAddressesNeverReachTheNetwork) {
  for (const QString& input :
       {QString(), QStringLiteral("   "), QStringLiteral("ftp://files.example.com"),
        QStringLiteral("https://")}) {
    const auto failure = failureOf(input);
    EXPECT_EQ(failure.problem(), ServerProblem::invalidAddress) << input.toStdString();
    // The failure keeps the input as typed apart from the outer blanks, so "   " is reported as an
    // empty string.
    EXPECT_EQ(failure.server(), input.trimmed());
    EXPECT_FALSE(failure.detail().has_value());
    EXPECT_EQ(failure.message(),
              u"That doesn't look like a server address. Enter the domain of your Quillpost "
              u"server, for example mail.example.com.");
  }
  EXPECT_TRUE(server.requests().isEmpty());
}

struct AnswerCase {
  const char* name;
  FakeAnswer health;
  ServerProblem problem;
  // False only for the health that can be read but isn't ok; in the other rows the answer itself
  // is at fault, and the detail tells how.
  bool hasDetail;
  // The number of requests the server may have seen by the end of the check.
  int requests;
};

TEST_F(ServerCheckTest, HealthAnswersMapToProblems) {
  const AnswerCase cases[] = {
      {"another web server", FakeAnswer::bare(404, "<html>not here</html>"),
       ServerProblem::notQuillpost, true, 1},
      {"a proxy before a starting server", FakeAnswer::bare(502, "Bad Gateway"),
       ServerProblem::serverError, true, 1},
      {"a page that is no JSON", FakeAnswer::notJson(), ServerProblem::notQuillpost, true, 1},
      {"JSON without the health fields", FakeAnswer::json({{"hello", "world"}}),
       ServerProblem::notQuillpost, true, 1},
      {"a health that is not ok",
       FakeAnswer::json({{"status", "degraded"}, {"db", "down"}, {"version", "1"}}),
       ServerProblem::serverError, false, 1},
  };
  for (const auto& c : cases) {
    // Cleared in each round, so that the count below belongs to one case alone.
    server.clearRequests();
    server.script("GET", QStringLiteral("/health"), c.health);
    const auto failure = failureOf(address());
    EXPECT_EQ(failure.problem(), c.problem) << c.name;
    EXPECT_EQ(failure.detail().has_value(), c.hasDetail) << c.name;
    EXPECT_EQ(failure.server(), address()) << c.name;
    // The status is never asked for after a failed health request.
    EXPECT_EQ(server.requests().size(), c.requests) << c.name;
  }
}

TEST_F(ServerCheckTest, NotQuillpostSaysAQuillpostServer) {
  server.script("GET", QStringLiteral("/health"), FakeAnswer::bare(404));
  EXPECT_EQ(failureOf(address()).message(),
            address() +
                u" answered, but it isn't a Quillpost server. Use the domain you set up "
                u"for Quillpost.");
}

TEST_F(ServerCheckTest, AFailedStatusRequestIsAProblemToo) {
  // The health is left to the fake server's normal answer, so the check gets past it and fails on
  // the second request.
  server.script("GET", QStringLiteral("/auth/status"), FakeAnswer::bare(503));
  EXPECT_EQ(failureOf(address()).problem(), ServerProblem::serverError);
}

TEST_F(ServerCheckTest, ARefusedConnectionIsUnreachable) {
  // Listening without a port number lets the system pick a free one. Once the socket is closed
  // nobody answers there, and a connection to it is refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  const QString url = u"http://127.0.0.1:" + QString::number(port);
  const auto failure = failureOf(url);
  EXPECT_EQ(failure.problem(), ServerProblem::unreachable);
  EXPECT_EQ(failure.message(),
            u"Can't reach " + url + u". Check the address and your internet connection.");
  // Only the beginning is compared, because the text of the network error inside ApiException
  // depends on the platform.
  EXPECT_TRUE(failure.toString().startsWith(u"ServerCheckException(ServerProblem.unreachable, " +
                                            url + u", ApiException("));
}

TEST_F(ServerCheckTest, ASilentServerTimesOut) {
  server.script("GET", QStringLiteral("/health"), FakeAnswer::hang());
  auto check = checkServer(apiFor(), address());
  // The clock may move only after the request has reached the server. Advanced earlier, it would
  // run before the request's timeout had been started, and the check would hang.
  ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));
  // Thirty seconds on the fixture's timers, with no real waiting.
  timers.advance(std::chrono::seconds(30));
  ASSERT_TRUE(test::spinUntil([&] { return check.isSettled(); }));
  try {
    check.result();
    FAIL() << "the check succeeded";
  } catch (const ServerCheckException& e) {
    EXPECT_EQ(e.problem(), ServerProblem::timeout);
    EXPECT_EQ(e.message(), address() +
                               u" did not answer in time. Check the address, or try "
                               u"again in a moment.");
  }
}

TEST_F(ServerCheckTest, TlsFailuresAreCertificateProblems) {
  // A failure without an answer whose text names the handshake: what a TLS error looks like.
  const auto apiThatFails = [](QString message) {
    // Fails while the client is being made, before any request. checkServer() must turn this throw
    // into a failed check as well, not let it out to the caller.
    return [message](const QUrl&) -> std::shared_ptr<QuillpostApi> {
      throw ApiException(0, QStringLiteral("network_error"), message);
    };
  };
  // The first text names the handshake and the other two a certificate, the last one in capitals,
  // so the recognition can't rest on one spelling.
  for (const QString& message : {QStringLiteral("SSL handshake failed"),
                                 QStringLiteral("The issuer certificate could not be found"),
                                 QStringLiteral("error:0A000086:CERTIFICATE_VERIFY_FAILED")}) {
    auto check = checkServer(apiThatFails(message), QStringLiteral("mail.example.com"));
    ASSERT_TRUE(test::spinUntil([&] { return check.isSettled(); }));
    try {
      check.result();
      FAIL();
    } catch (const ServerCheckException& e) {
      EXPECT_EQ(e.problem(), ServerProblem::certificate) << message.toStdString();
      EXPECT_EQ(e.server(), u"mail.example.com");
    }
  }
}

// https is the default and is left out; http has to stay, or the short form would be read back as
// https. Port and path are kept in both.
TEST(DisplayServer, ShowsTheShortForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://mail.example.com", "mail.example.com"},
      {"https://mail.example.com:8443/q", "mail.example.com:8443/q"},
      {"http://mail.example.com:8080/mail", "http://mail.example.com:8080/mail"},
      {"http://[::1]:8080", "http://[::1]:8080"},
  };
  for (const auto& [address, shown] : cases) {
    EXPECT_EQ(displayServer(QUrl(QString::fromLatin1(address))), QString::fromLatin1(shown));
  }
}

// The sign-in form shows the remembered address; signing in with it again must reach the same
// server, also when its path holds encoded characters.
TEST(DisplayServer, ParsesBackToTheSameAddress) {
  // Decoding for display would change some of these addresses: "a%2Fb" is one path segment, but
  // "a/b" would be two. "%82" alone isn't valid UTF-8 and can't be shown as a character, so it has
  // to stay encoded.
  for (const char* typed : {"mail.example.com/a%20b", "mail.example.com/a%2Fb", "h/%22q%22",
                            "h/%7B%7D%3C%3E%5C%5E%60%7C", "h/%C3%A9t%C3%A9", "h/%82",
                            "http://[::1]:8080/x%3Bfilename*=utf-8''a%20b"}) {
    SCOPED_TRACE(typed);
    const QUrl address = parseServerUrl(QString::fromUtf8(typed));
    // The comparison is between two parsed addresses, not with the typed text, so parsing may
    // normalise the spelling as long as a second pass through the short form changes nothing more.
    EXPECT_EQ(parseServerUrl(displayServer(address)), address)
        << displayServer(address).toStdString();
  }
}

}  // namespace
}  // namespace qp
