/*
 * Exercises the push code below the service, from the upload of an endpoint to the notification
 * shown for a message. An upload posts the address and its keys to the fixture's server, and the
 * outcome is kept as a text in the push.refusal preference or clears it. An incoming message goes
 * from the connector through UnifiedPushChannel to deliverPushPayload, which shows or cancels
 * notifications on a fake facility. The background entry joins both paths, working from stored
 * preferences and the stored session instead of a running app.
 */
#include "core/api/api_exception.h"
#include "core/api/http_quillpost_api.h"
#include "core/storage/json_cache.h"
#include "fake_facility.h"
#include "fake_push.h"
#include "features/notifications/notification_ids.h"
#include "features/notifications/push_channel.h"
#include "platform/async/exception_message.h"
#include "providers_fixture.h"

#include "../../platform/os/log_capture.h"

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

const PushEndpointInfo kEndpoint{u"https://push.example.org/up/abc"_s, u"BP256"_s, u"secret"_s,
                                 true};

// Talks to the fixture's server through the real HTTP client, signed in with the known session's
// token, so request bodies and error answers pass through the same code as in the app.
class PushTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    // The base goes first because the client below needs the server's address.
    ProvidersFixture::SetUp();
    net = std::make_shared<QNetworkAccessManager>();
    api = std::make_shared<HttpQuillpostApi>(net, server.serverUrl(), knownSession().token);
  }
  // Turns the outcome into a value: null when the upload succeeded, otherwise the exception
  // itself, so a test can hand the same failure on to pushRefusalMessage().
  std::exception_ptr uploadFailure() {
    try {
      await(uploadPushEndpoint(api, kEndpoint, prefs));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  // What the client sent to register endpoints, in order.
  QList<Json> bodies() const {
    // Covers the whole test so far, so a test that uploads more than once has to compare with an
    // earlier count.
    QList<Json> sent;
    for (const auto& request : server.requestsTo("POST", u"/push/subscriptions"_s))
      sent.append(request.json());
    return sent;
  }

  std::shared_ptr<QNetworkAccessManager> net;
  std::shared_ptr<QuillpostApi> api;
};

TEST_F(PushTest, AnAcceptedEndpointIsRegisteredAndClearsAStoredRefusal) {
  // Stored beforehand so that the last check means something: success must remove the key, not
  // just leave it unset.
  await(prefs->setString(u"push.refusal"_s, u"refused before"_s));
  const auto failure = uploadFailure();
  EXPECT_EQ(failure, nullptr) << exceptionMessage(failure).toStdString();
  ASSERT_EQ(bodies().size(), 1);
  EXPECT_EQ(bodies()[0], (Json{{"type", "unifiedpush"},
                             {"endpoint", "https://push.example.org/up/abc"},
                             {"p256dh", "BP256"},
                             {"auth", "secret"},
                             {"temporary", true}}));
  EXPECT_FALSE(prefs->contains(u"push.refusal"_s));
}

TEST_F(PushTest, ARefusalIsRememberedUntilAnUploadSucceeds) {
  // Only the third entry may be used. The plain string has no path and must be passed over without
  // an error, and the p256dh entry comes first to show that the path decides, not the position.
  const Json details = Json::array(
      {"noise", {{"path", "p256dh"}, {"message", "bad key"}},
       {{"path", "endpoint"}, {"message", "Must be https."}}});
  const struct {
    const char* name;
    FakeAnswer answer;
    // Empty where the answer says nothing lasting about the endpoint: too many requests, a server
    // error or a dropped connection. A refusal without details falls back to the server's own
    // message, as in "Push is off".
    std::optional<QString> stored;
  } cases[] = {
      {"endpoint named", FakeAnswer::error(422, u"invalid"_s, u"Invalid input"_s, details),
       u"Your Quillpost server refused the push address of your push app: Must be https."_s},
      {"no details", FakeAnswer::error(403, u"forbidden"_s, u"Push is off"_s),
       u"Your Quillpost server did not accept the push registration: Push is off"_s},
      {"too many", FakeAnswer::error(429, u"rate_limited"_s, u"Slow down"_s), std::nullopt},
      {"server failed", FakeAnswer::error(500, u"internal"_s, u"Oops"_s), std::nullopt},
      {"no answer", FakeAnswer::close(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again in each round, so a text left by the case before cannot pass for this one's.
    await(prefs->setString(u"push.refusal"_s, u"earlier"_s));
    server.script("POST", u"/push/subscriptions"_s, c.answer);
    const auto failure = uploadFailure();
    ASSERT_NE(failure, nullptr);  // the caller still sees the failure
    EXPECT_EQ(pushRefusalMessage(failure), c.stored);
    // A lasting refusal replaces the stored text, while a passing failure leaves it alone. After
    // the 429, for example, "earlier" is still there.
    EXPECT_EQ(prefs->getString(u"push.refusal"_s), c.stored.value_or(u"earlier"_s));
  }
}

// A period is added only where the message lacks one, so both spellings end in the same text. An
// exception of another type, or an ApiException with status 0 for a network error, is no refusal
// and gives nothing.
TEST(PushRefusalMessage, KeepsAClosingPeriodAndIgnoresOtherErrors) {
  const auto refusal = [](const char* message) {
    return pushRefusalMessage(std::make_exception_ptr(ApiException(
        400, u"invalid"_s, u"Invalid"_s,
        Json::array({{{"path", "endpoint"}, {"message", message}}}))));
  };
  EXPECT_EQ(refusal("Not reachable."),
            u"Your Quillpost server refused the push address of your push app: Not reachable."_s);
  EXPECT_EQ(refusal("Not reachable"),
            u"Your Quillpost server refused the push address of your push app: Not reachable."_s);
  EXPECT_EQ(pushRefusalMessage(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
  EXPECT_EQ(pushRefusalMessage(std::make_exception_ptr(ApiException(0, u"network_error"_s,
                                                                    u"down"_s))),
            std::nullopt);
}

// Calls deliverPushPayload() directly, without server, scope or channel. The facility records what
// would have been shown or cancelled.
class Delivery : public ::testing::Test {
 protected:
  void deliver(const QByteArray& bytes, bool enabled) {
    await(deliverPushPayload(bytes, local, lookup, enabled));
  }
  std::shared_ptr<FakeFacility> facility = std::make_shared<FakeFacility>();
  std::shared_ptr<LocalNotifications> local = std::make_shared<PluginLocalNotifications>(facility);
  // Knows acc_1 only, so any other id stands for an account that is not on this device.
  AccountLookup lookup = [](const QString& id) -> std::optional<Account> {
    if (id != u"acc_1") return std::nullopt;
    Account account;
    account.id = id;
    account.label = u"Home"_s;
    account.color = u"#4A6FA5"_s;
    return account;
  };
};

TEST_F(Delivery, NewMailIsShownOneByOneWithoutTrimming) {
  // The count of 3 disagrees with the two messages listed, and the list wins: two notifications
  // are shown.
  deliver(R"({"v":1,"type":"new_mail","count":3,"messages":[
      {"id":"m1","accountId":"acc_1","from":"Ada","subject":"   "},
      {"id":"m2","accountId":"acc_x","nid":17}]})",
          true);
  ASSERT_EQ(facility->shows.size(), 2);
  // Without a nid the notification id is derived from the message id. The subject of three blanks
  // is kept as it is, since only a missing one gets a placeholder.
  EXPECT_EQ(facility->shows[0], (os::DesktopNotification{notificationIdFor(u"m1"_s), u"Ada"_s,
                                                         u"   "_s, u"Home"_s, u"m1"_s, true}));
  // The given nid 17 is used directly. The account is unknown, so the third line stays empty, but
  // the mail is still announced.
  EXPECT_EQ(facility->shows[1], (os::DesktopNotification{17, u"(no sender)"_s,
                                                         u"(no subject)"_s, std::nullopt,
                                                         u"m2"_s, true}));
}

// The switch governs showing only. Notifications already on the screen must still go away once
// their mail is read elsewhere, so mail_read is handled before or apart from that check.
TEST_F(Delivery, TurnedOffShowsNothingButStillWithdrawsReadMail) {
  LogCapture log;
  deliver(R"({"v":1,"type":"new_mail","messages":[{"id":"m1","accountId":"acc_1"}]})", false);
  EXPECT_TRUE(facility->shows.isEmpty());
  EXPECT_EQ(log.count(u"Quillpost push: notifications are turned off"_s), 1);
  deliver(R"({"v":1,"type":"mail_read","nids":[4,5]})", false);
  EXPECT_EQ(facility->cancelled, (QList<int>{4, 5}));
  // Bytes that are not JSON are logged and dropped. An exception would come out of the await in
  // deliver() and fail the test.
  deliver("nonsense", true);
  EXPECT_EQ(log.count(u"Quillpost push: ignored an unknown payload"_s), 1);
}

// A channel made without a connector can be built and called, and the error comes out when the
// result is awaited. The service and the background entry both meet this case.
TEST(UnifiedPush, WithoutAConnectorEveryOperationFails) {
  UnifiedPushChannel channel;
  EXPECT_THROW(await(channel.initialize({})), std::runtime_error);
  EXPECT_THROW(await(channel.distributor()), std::runtime_error);
  EXPECT_THROW(await(channel.registerApp(u"key"_s)), std::runtime_error);
  EXPECT_THROW(await(channel.unregister()), std::runtime_error);
}

TEST(UnifiedPush, TheConnectorsCallbacksReachTheHandlersAndNeverThrow) {
  auto connector = std::make_shared<FakeConnector>();
  connector->hasDistributor = true;
  UnifiedPushChannel channel(connector);
  QList<PushEndpointInfo> endpoints;
  QStringList failures;
  QList<QByteArray> messages;
  PushHandlers handlers;
  // Records the endpoint and then fails, as an upload does when the server is away. The channel
  // has to catch this, since the connector that makes the call has no use for an exception.
  handlers.onNewEndpoint = [&](PushEndpointInfo e) {
    endpoints << e;
    return failed<void>(std::make_exception_ptr(std::runtime_error("server away")));
  };
  handlers.onMessage = [&](QByteArray bytes) {
    messages << bytes;
    return ready();
  };
  handlers.onRegistrationFailed = [&](QString reason) { failures << reason; };
  EXPECT_TRUE(await(channel.initialize(std::move(handlers))));
  await(channel.registerApp(u"vapid"_s));
  EXPECT_EQ(connector->registered, QStringList{u"quillpost vapid"_s});

  LogCapture log;
  // Without its keys an endpoint cannot receive encrypted messages, so the channel reports it as a
  // failed registration and does not call onNewEndpoint.
  connector->callbacks.onNewEndpoint({u"https://e/1"_s, std::nullopt, std::nullopt, false});
  EXPECT_EQ(failures, QStringList{u"noKeys"_s});  // not uploaded
  EXPECT_TRUE(endpoints.isEmpty());
  connector->callbacks.onNewEndpoint({u"https://e/2"_s, u"k"_s, u"a"_s, false});
  // The failed result is handled later than the callback returns, so the log line has to be waited
  // for.
  ASSERT_TRUE(spinUntil([&] { return log.count(u"endpoint upload failed (server away)"_s) == 1; }));
  EXPECT_EQ(endpoints, (QList<PushEndpointInfo>{{u"https://e/2"_s, u"k"_s, u"a"_s, false}}));
  // The second member says whether the body was decrypted. The garbled one is logged and dropped
  // before it reaches the handler, which is why only "body" is in the list.
  connector->callbacks.onMessage({"garbled", false});
  connector->callbacks.onMessage({"body", true});
  EXPECT_EQ(messages, QList<QByteArray>{"body"});
  EXPECT_EQ(log.count(u"Quillpost push: dropped a message that was not decrypted"_s), 1);
  connector->callbacks.onUnregistered();  // no handler given: nothing happens
  connector->callbacks.onRegistrationFailed(u"network"_s);
  EXPECT_EQ(failures.last(), u"network"_s);
}

TEST_F(PushTest, TheBackgroundEntryFailsWithoutAConnectorAfterPreparingEverything) {
  await(JsonCache(prefs).writeAccounts({}));
  auto facility = std::make_shared<FakeFacility>();
  // The setup carries the path of the preferences file rather than the open store, so the entry
  // opens the file for itself.
  PushBackgroundSetup setup{facility, prefs->filePath(), secure,
                            std::make_shared<UnifiedPushChannel>()};
  EXPECT_THROW(await(runPushBackground(setup)), std::runtime_error);
  // The facility was prepared before the channel failed, so the exception comes from the missing
  // connector and not from an earlier step.
  EXPECT_EQ(facility->initializations, 1);
}

TEST_F(PushTest, TheBackgroundEntryDeliversPushesAndUploadsEndpoints) {
  // The session is saved once and used by both runs. The upload further down takes its server and
  // token from it.
  await(store->save(knownSession()));
  const Account home = Account::fromJson(accountJson(u"acc_1"_s, 0, u"Home"_s));
  const struct {
    const char* name;
    // Empty means that the preference is never written, which must count as turned on.
    std::optional<bool> stored;
    bool shown;
  } cases[] = {{"nothing stored counts as on", {}, true}, {"off", false, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run reads a preferences file of its own.
    auto own = await(PreferencesStore::open(dir.filePath(u"background-%1.json"_s.arg(++n))));
    // The cached accounts are where the background entry finds the label "Home" for acc_1.
    await(JsonCache(own).writeAccounts({home}));
    if (c.stored) await(own->setBool(u"notifications.enabled"_s, *c.stored));
    auto facility = std::make_shared<FakeFacility>();
    auto connector = std::make_shared<FakeConnector>();
    // The setup is a temporary that is gone before the callbacks below are called, so the handlers
    // must hold on to whatever they need from it.
    await(runPushBackground(PushBackgroundSetup{facility, own->filePath(), secure,
                                                std::make_shared<UnifiedPushChannel>(connector)}));
    connector->callbacks.onMessage(
        {R"({"v":1,"type":"new_mail","messages":[{"id":"m1","accountId":"acc_1"}]})", true});
    EXPECT_EQ(facility->shows.size(), c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_EQ(facility->shows[0].thirdLine, u"Home"_s);
    }
    // A new endpoint goes to the server of the stored session.
    const auto before = bodies().size();
    connector->callbacks.onNewEndpoint({u"https://e/1"_s, u"k"_s, u"a"_s, false});
    // Both runs post to the same server, so the second ends with two bodies. It also shows that
    // turning notifications off does not stop endpoints from being uploaded.
    ASSERT_TRUE(spinUntil([&] { return bodies().size() == before + 1; }));
    EXPECT_EQ(bodies().last()["endpoint"], "https://e/1");
  }
}

}  // namespace
}  // namespace qp::test
