// The push part of the service as it runs on the mobile platform: the desktop never starts it.
#include "core/providers/accounts_controller.h"
#include "fake_facility.h"
#include "fake_push.h"
#include "features/notifications/notification_ids.h"
#include "notifications_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Runs the real UnifiedPushChannel and PluginLocalNotifications over two fakes: connector stands
// for the push app and facility for the system's notification area. A test plays the push app by
// calling connector->callbacks and reads the outcome from pushStatusProvider or from what the
// facility recorded.
class PushService : public NotificationsFixture {
 protected:
  // The list is assigned, not appended to, so a second start() in one test begins afresh and takes
  // whatever connector points to at that moment. A test must therefore replace or configure the
  // connector before calling this.
  void start(bool android = true) {
    extraOverrides = {
        localNotificationsProvider.overrideWithValue(std::shared_ptr<LocalNotifications>(
            std::make_shared<PluginLocalNotifications>(facility))),
        appFocusedProvider.overrideWithValue(std::function<bool()>([this] { return inFront; })),
        pushChannelProvider.overrideWithValue(
            std::shared_ptr<PushChannel>(std::make_shared<UnifiedPushChannel>(connector)))};
    // Without this override the service sees the desktop platform of the test run, which is what
    // start(false) relies on.
    if (android)
      extraOverrides.push_back(
          notificationPlatformProvider.overrideWithValue(NotificationPlatform::android));
    makeScope();
    signIn();
    // Accounts are loaded before the service starts, so a push that arrives later can be matched
    // to its account's label.
    keep(accountsProvider);
    loaded(accountsProvider);
    startService();
  }
  PushStatus status() { return scope().read(pushStatusProvider); }
  // Plays the push app handing over an address and returns once the server's answer has been
  // worked through, so the status can be read straight away. Both keys are given because the
  // channel reports an endpoint without them as "noKeys" and does not pass it on.
  void newEndpoint() {
    connector->callbacks.onNewEndpoint({u"https://push.example/up"_s, u"p"_s, u"a"_s, false});
    ASSERT_TRUE(waitForRequests("POST", "/push/subscriptions", 1));
    ASSERT_TRUE(network->settle());
  }

  std::shared_ptr<FakeFacility> facility = std::make_shared<FakeFacility>();
  std::shared_ptr<FakeConnector> connector = std::make_shared<FakeConnector>();
};

// A distributor is installed, so the zero initializations come from the platform alone. Asking for
// the setup by hand must not get past that check either.
TEST_F(PushService, TheDesktopNeverTouchesThePushChannel) {
  connector->installed = {u"io.heckel.ntfy"_s};
  start(false);
  EXPECT_EQ(connector->initializations, 0);
  EXPECT_EQ(status(), PushStatus{});
  await(service().setUpPush(u"io.heckel.ntfy"_s));
  EXPECT_EQ(status(), PushStatus{});
}

TEST_F(PushService, WithoutAUsableDistributorTheUserIsAskedToChoose) {
  const QString nextPush = u"org.unifiedpush.distributor.nextpush"_s;
  const struct {
    const char* name;
    QStringList installed;
    PushState state;
  } cases[] = {{"none installed", {}, PushState::noDistributor},
               {"one to choose", {nextPush}, PushState::chooseDistributor}};
  // Each round makes a new scope with its own connector. Logging out and stopping at the end leave
  // nothing signed in or running for the next start().
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    connector = std::make_shared<FakeConnector>();
    connector->installed = c.installed;
    // With the connector's initial value the other tests register with the installed app unasked.
    // Here no app may be picked for the user, so registered must stay empty even when one is
    // installed.
    connector->defaultUsable = false;
    start();
    EXPECT_EQ(status(), (PushStatus{.state = c.state, .distributors = c.installed}));
    EXPECT_TRUE(connector->registered.isEmpty());
    await(session().logout());
    await(service().stop());
  }
  // The user's choice goes on from there.
  await(session().login(server.serverUrl(), u"ada"_s, QString::fromLatin1(kPassword)));
  // The scope and connector are still those of the last round, in which NextPush is installed, so
  // the chosen app exists.
  startService();
  await(service().setUpPush(nextPush));
  EXPECT_EQ(connector->current, nextPush);
  // The fake notes a registration as the instance name, a space and the server's key, so one entry
  // shows both what was registered and that it happened once.
  EXPECT_EQ(connector->registered, QStringList{u"quillpost BFakeVapidPublicKey"_s});
  EXPECT_EQ(status().state, PushState::connecting);
  EXPECT_EQ(status().distributor, nextPush);
}

TEST_F(PushService, RegistersWithTheServersKeyAndTheAcceptedEndpoint) {
  connector->installed = {u"io.heckel.ntfy"_s};
  start();
  EXPECT_EQ(connector->registered, QStringList{u"quillpost BFakeVapidPublicKey"_s});
  // Registering alone gives connecting. The state becomes registered only after the endpoint has
  // arrived and the server has accepted it.
  EXPECT_EQ(status(), (PushStatus{.state = PushState::connecting,
                                  .distributor = u"io.heckel.ntfy"_s}));
  newEndpoint();
  EXPECT_EQ(status(), (PushStatus{.state = PushState::registered,
                                  .distributor = u"io.heckel.ntfy"_s}));

  // Signing out unregisters and forgets the status.
  await(session().logout());
  // The unregistration and the cleared status are checked after stop() has finished.
  await(service().stop());
  EXPECT_EQ(connector->unregistered, QStringList{u"quillpost"_s});
  EXPECT_EQ(status(), PushStatus{});
}

TEST_F(PushService, ARefusedEndpointShowsTheServersReason) {
  connector->installed = {u"io.heckel.ntfy"_s};
  // Scripted before start(), so the first endpoint upload already meets the refusal.
  server.script("POST", u"/push/subscriptions"_s,
                FakeAnswer::error(422, u"invalid"_s, u"Invalid"_s,
                                  Json::array({{{"path", "endpoint"}, {"message", "Not https"}}})));
  start();
  newEndpoint();
  // Built from the message of the detail whose path is "endpoint", not from the error's own
  // "Invalid". "Not https" has no closing period, so one is added.
  const QString text =
      u"Your Quillpost server refused the push address of your push app: Not https."_s;
  EXPECT_EQ(status().state, PushState::refused);
  EXPECT_EQ(status().error, text);
  EXPECT_EQ(prefs->getString(u"push.refusal"_s), text);

  // The next start reads the stored refusal.
  await(service().start());
  ASSERT_TRUE(network->settle());
  // No endpoint is sent in this second run, yet the state is refused again rather than connecting.
  EXPECT_EQ(status(), (PushStatus{.state = PushState::refused,
                                  .distributor = u"io.heckel.ntfy"_s,
                                  .error = text}));
}

// The status is read right after each callback with no waiting, so the handler has to update it
// before it returns. The cases share one run, which also shows that each failure replaces the text
// of the one before.
TEST_F(PushService, RegistrationFailuresBecomeTexts) {
  connector->installed = {u"io.heckel.ntfy"_s};
  start();
  const struct {
    const char* reason;
    const char* text;
  } cases[] = {
      {"network", "The push app could not reach its server. Check ntfy."},
      {"actionRequired", "Open the push app (e.g. ntfy) to finish its setup."},
      {"vapidRequired", "The push app needs a newer Quillpost server."},
      {"noKeys", "The push app is too old for encrypted pushes. Update it."},
      {"internalError", "The push app refused the registration."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    connector->callbacks.onRegistrationFailed(QString::fromLatin1(c.reason));
    EXPECT_EQ(status().state, PushState::failed);
    EXPECT_EQ(status().error, QString::fromUtf8(c.text));
  }
  // Unlike a failed registration, this also drops the distributor, so the user is back at the
  // start of the setup.
  connector->callbacks.onUnregistered();
  EXPECT_EQ(status().state, PushState::noDistributor);
  EXPECT_EQ(status().distributor, std::nullopt);
}

TEST_F(PushService, WithoutAConnectorPushIsUnavailable) {
  // The same overrides as in start() except for the push channel, which is left as the provider
  // makes it. The platform is still Android, so the service does try to set push up and fails.
  extraOverrides = {
      localNotificationsProvider.overrideWithValue(std::shared_ptr<LocalNotifications>(
          std::make_shared<PluginLocalNotifications>(facility))),
      notificationPlatformProvider.overrideWithValue(NotificationPlatform::android)};
  makeScope();
  signIn();
  startService();
  ASSERT_TRUE(spinUntil([&] { return status().state == PushState::failed; }));
  EXPECT_EQ(status().error, u"UnifiedPush is not available on this device."_s);
}

// One new_mail payload is sent twice, first in front and then in the background. The second is
// shown, so holding back the first did not mark m1 as already notified. A mail_read payload
// cancels its notification ids even in front.
TEST_F(PushService, InFrontNewMailPushesWaitForTheLiveStreamButReadMailIsWithdrawn) {
  connector->installed = {u"io.heckel.ntfy"_s};
  start();
  inFront = true;
  connector->callbacks.onMessage(
      {R"({"v":1,"type":"new_mail","messages":[{"id":"m1","accountId":"acc_work"}]})", true});
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(facility->shows.isEmpty());
  connector->callbacks.onMessage({R"({"v":1,"type":"mail_read","nids":[12]})", true});
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(facility->cancelled, QList<int>{12});
  inFront = false;
  connector->callbacks.onMessage(
      {R"({"v":1,"type":"new_mail","messages":[{"id":"m1","accountId":"acc_work"}]})", true});
  ASSERT_TRUE(network->settle());
  ASSERT_EQ(facility->shows.size(), 1);
  // The third line is the label of acc_work, looked up among the accounts that start() loaded.
  EXPECT_EQ(facility->shows[0].thirdLine, u"Work"_s);
}

// An id is matched as a whole and with its case. An unknown one is returned unchanged, so the user
// still sees something to go by, and no id at all gives a general phrase.
TEST(DistributorName, NamesTheKnownApps) {
  const struct {
    std::optional<QString> id;
    QString name;
  } cases[] = {
      {std::nullopt, u"a UnifiedPush app"_s},
      {u"io.heckel.ntfy"_s, u"ntfy"_s},
      {u"io.heckel.ntfy.fdroid"_s, u"ntfy"_s},
      {u"org.unifiedpush.distributor.nextpush"_s, u"NextPush"_s},
      {u"org.unifiedpush.distributor.sunup"_s, u"Sunup"_s},
      {u"eu.siacs.conversations"_s, u"Conversations"_s},
      {u"org.example.NextPush"_s, u"org.example.NextPush"_s},  // case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(distributorName(c.id), c.name);
}

}  // namespace
}  // namespace qp::test
