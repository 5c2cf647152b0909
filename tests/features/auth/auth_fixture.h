#pragma once

// A state scope over a temporary preferences file and a secure store in memory, with fake
// timers, for the sign-in page and the server check against the fake server.

#include "core/providers/retry_policy.h"
#include "core/providers/session_providers.h"
#include "fakeserver/fake_server.h"
#include "helpers/await.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/memory_secure_storage.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

namespace qp::test {

class AuthFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    server.store().users.push_back({{"id", "usr_1"},
                                    {"username", "alice"},
                                    {"createdAt", "2024-05-01T09:30:00.000Z"},
                                    {"password", "correct horse"}});
  }

  // The scope, as the entry point makes it; `lastServer` is remembered from an earlier sign-in.
  state::Scope& makeScope(std::optional<QUrl> lastServer = std::nullopt) {
    auto opening = PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")));
    prefs = await(opening);
    if (lastServer)
      await(prefs->setString(QStringLiteral("session.lastServerUrl"), lastServer->toString()));
    store = std::make_shared<SecureSessionStore>(prefs, secure, [] { return ready(); });
    scope = std::make_unique<state::Scope>(
        std::vector<state::Override>{sharedPreferencesProvider.overrideWithValue(prefs),
                                     sessionStoreProvider.overrideWithValue(store)},
        retryPolicy, &timers);
    return *scope;
  }

  QTemporaryDir dir;
  FakeServer server;
  FakeTimerService timers;
  std::shared_ptr<os::MemorySecureStorage> secure = std::make_shared<os::MemorySecureStorage>();
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<SessionStore> store;
  std::unique_ptr<state::Scope> scope;
};

}  // namespace qp::test
