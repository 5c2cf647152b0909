#pragma once

// One state scope as the entry point makes it, against the fake server on loopback, with fake
// timers, a secure store in memory and a preferences file in a temporary folder.

#include "core/providers/session_providers.h"
#include "fakeserver/fake_events.h"
#include "fakeserver/fake_server.h"
#include "helpers/await.h"
#include "helpers/network_probe.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/memory_secure_storage.h"
#include "test_server.h"

#include "../../platform/os/log_capture.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace qp::test {

class ProvidersFixture : public ::testing::Test {
 protected:
  static constexpr auto kPassword = "correct horse";

  void SetUp() override;
  void TearDown() override;

  // A user of the fake server; answers the user id.
  QString addUser(const QString& username);
  // A session that the server knows (token issued), as the session store would restore it.
  StoredSession knownSession(const QString& username = QStringLiteral("ada"));

  // The scope, as the entry point creates it, with `extraOverrides` besides; `network` watches
  // its HTTP client from the start.
  void makeScope(std::optional<StoredSession> restored = std::nullopt);
  state::Scope& scope() { return *scope_; }
  SessionController& session() { return *scope_->notifier(sessionProvider); }
  SessionState sessionState() { return scope_->read(sessionProvider); }

  // Signs in through the controller and waits until the event stream is open.
  void signIn(const QString& username = QStringLiteral("ada"));

  // Spins until the holder has loaded, then answers its value.
  template <class P>
  auto loaded(const P& provider) {
    EXPECT_TRUE(spinUntil([&] { return scope_->read(provider).hasData(); }))
        << "holder did not load";
    return *scope_->read(provider).value;
  }
  // Keeps a holder listened to, as a screen does.
  template <class P>
  void keep(const P& provider) {
    subs_ += scope_->listen(provider, [](const auto&) {});
  }

  int requestsTo(const char* method, const char* pattern) const {
    return int(server.requestsTo(method, QString::fromLatin1(pattern)).size());
  }
  // Lets the loop and the fake timers run `ms` forward, then spins for answers in flight.
  void advance(int ms);
  // Spins until `count` requests reached the pattern.
  bool waitForRequests(const char* method, const char* pattern, int count);

  void sendEvent(const Json& frame);
  std::optional<QString> storedSessionText() const;

  QTemporaryDir dir;
  FakeServer server;
  std::unique_ptr<FakeEvents> events;
  FakeTimerService timers;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<os::MemorySecureStorage> secure;
  std::shared_ptr<SessionStore> store;
  std::shared_ptr<JsonCache> cache;
  std::vector<state::Override> extraOverrides;
  std::unique_ptr<NetworkProbe> network;

 private:
  // Ends the work in flight before the scope goes, so no waiting frame outlives the test.
  void endScope();

  std::unique_ptr<state::Scope> scope_;
  state::SubscriptionBag subs_;
};

}  // namespace qp::test
