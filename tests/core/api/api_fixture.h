/*
 * Runs a fake server and hands out real HTTP clients for it. SetUp starts the server and stores
 * one user with a token, which client() sends unless a test passes another or none. A test fills
 * server.store(), awaits a call and then reads what arrived with lastRequest(); calls that should
 * fail go through awaitApiError().
 */
#pragma once

#include "core/api/api_exception.h"
#include "core/api/http_quillpost_api.h"
#include "fakeserver/fake_server.h"
#include "helpers/await.h"

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <memory>
#include <optional>

namespace qp::test {

// A fake server on loopback and clients of it that share one HTTP client, as in the program.
class ApiFixture : public ::testing::Test {
 protected:
  static constexpr auto kToken = "test-token";

  void SetUp() override {
    ASSERT_TRUE(server.start());
    server.store().users.push_back({{"id", "usr_1"},
                                    {"username", "ada"},
                                    {"createdAt", "2024-01-01T00:00:00.000Z"},
                                    {"password", "correct horse"}});
    server.store().tokens.insert(QString::fromLatin1(kToken), QStringLiteral("usr_1"));
  }

  std::shared_ptr<HttpQuillpostApi> client(
      std::optional<QString> token = QString::fromLatin1(kToken), HttpApiOptions options = {}) {
    return std::make_shared<HttpQuillpostApi>(network, server.serverUrl(), std::move(token),
                                              std::move(options));
  }

  // Needs at least one request to have arrived, since an empty list has no last element.
  const RecordedRequest& lastRequest() const { return server.requests().last(); }

  FakeServer server;
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
};

// The ApiException a future fails with; a test failure when it succeeds or fails otherwise.
template <class T>
ApiException awaitApiError(const Future<T>& future,
                           std::chrono::milliseconds timeout = kWaitBound) {
  try {
    await(future, timeout);
    ADD_FAILURE() << "expected an ApiException, the call succeeded";
  } catch (const ApiException& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "expected an ApiException, got: " << e.what();
  }
  // Reached after a recorded failure. The status -1 is no HTTP status, so the caller's own checks
  // fail as well.
  return ApiException(-1, QStringLiteral("none"), QStringLiteral("none"));
}

}  // namespace qp::test
