#pragma once

#include "api_fixture.h"
#include "sample_data.h"

#include <memory>

namespace qp::test {

// The development server's sample data on a fake server, and the client signed in to it as the
// sample user. Change `server.store()` before `signIn()` to start from other data.
struct SampleServer {
  SampleServer() {
    devserver::fillSampleData(server.store(), QStringLiteral("demo"), QStringLiteral("demo"));
  }
  // None when the server did not start or refused the sign-in.
  std::unique_ptr<HttpQuillpostApi> signIn() {
    if (!server.start()) return nullptr;
    HttpQuillpostApi anonymous(network, server.serverUrl(), std::nullopt);
    const AuthResult auth = await(anonymous.login(QStringLiteral("demo"), QStringLiteral("demo"),
                                                  QStringLiteral("desk"), DevicePlatform::windows));
    return std::make_unique<HttpQuillpostApi>(network, server.serverUrl(), auth.token);
  }

  FakeServer server;
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
};

}  // namespace qp::test
