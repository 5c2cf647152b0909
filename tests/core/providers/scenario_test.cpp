// The holders as the screens use them, from sign-in to sign-out and the next user.
#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/settings_controller.h"
#include "core/providers/tags_controller.h"
#include "providers_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp::test {
namespace {

class ScenarioTest : public ProvidersFixture {
 protected:
  // The same five holders as in waitAllLoaded; one added here belongs there too, or its load goes
  // unchecked.
  void keepAll() {
    keep(accountsProvider);
    keep(tagsProvider);
    keep(settingsProvider);
    keep(outboxProvider);
    keep(countsProvider);
  }
  void waitAllLoaded() {
    loaded(accountsProvider);
    loaded(tagsProvider);
    loaded(settingsProvider);
    loaded(outboxProvider);
    loaded(countsProvider);
  }
  // Call it once the accounts have loaded, since the value is dereferenced. An empty list gives
  // the id of a default account.
  QString firstAccountId() { return scope().read(accountsProvider).value->value(0).id; }
};

TEST_F(ScenarioTest, SignInFollowEventsSignOutAndTheNextUserSeesNothingOfTheFirst) {
  addUser(u"bob"_s);
  server.store().accounts = Json::array({accountJson(u"acc_ada"_s, 0)});
  server.store().tags = Json::array({tagJson(u"t_ada"_s, u"Ada's"_s, 0)});
  makeScope();
  // The holders are listened to while still signed out, so the sign-in itself has to make them
  // load.
  keepAll();
  signIn(u"ada"_s);
  waitAllLoaded();
  EXPECT_EQ(firstAccountId(), u"acc_ada"_s);
  ASSERT_TRUE(cache->readAccounts());

  // One change on the server: the counts follow once, 300 ms after the event.
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "m1"}}}});
  // The load after sign-in made the first counts request. At 299 ms there is still just that one,
  // and the 300th millisecond sends the second. The probe counts requests as they leave the
  // client; the wait further down confirms the arrival at the server.
  advance(299);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(network->sent("GET", u"/counts"_s), 1);
  advance(1);
  EXPECT_EQ(network->sent("GET", u"/counts"_s), 2);
  EXPECT_TRUE(waitForRequests("GET", "/counts", 2));

  await(session().logout());
  // Read straight after the awaited sign-out, without spinning: the holders must have failed by
  // then.
  for (bool failed :
       {scope().read(accountsProvider).hasError(), scope().read(tagsProvider).hasError(),
        scope().read(settingsProvider).hasError(), scope().read(outboxProvider).hasError(),
        scope().read(countsProvider).hasError()})
    EXPECT_TRUE(failed);
  EXPECT_FALSE(scope().read(accountsProvider).hasValue());
  EXPECT_FALSE(scope().read(tagsProvider).hasValue());
  EXPECT_EQ(cache->readAccounts(), std::nullopt);
  EXPECT_EQ(cache->readTags(), std::nullopt);

  server.store().accounts = Json::array({accountJson(u"acc_bob"_s, 0)});
  server.store().tags = Json::array();
  // Records each value from the sign-in on, with an empty list where there is no data. Ada's
  // account showing up for a moment would be caught even though the final list is Bob's.
  std::vector<QStringList> accountsSeen;
  auto sub = scope().listen(accountsProvider, [&](const state::AsyncValue<QList<Account>>& v) {
    QStringList ids;
    if (v.value)
      for (const Account& a : *v.value) ids.append(a.id);
    accountsSeen.push_back(ids);
  });
  signIn(u"bob"_s);
  waitAllLoaded();
  EXPECT_EQ(firstAccountId(), u"acc_bob"_s);
  for (const QStringList& ids : accountsSeen) EXPECT_FALSE(ids.contains(u"acc_ada"_s));
  EXPECT_EQ(cache->readAccounts()->value(0).id, u"acc_bob"_s);
  EXPECT_TRUE(scope().read(tagsProvider).value->isEmpty());
}

TEST_F(ScenarioTest, LoadAnsweredAfterSignOutWritesNothingToTheCache) {
  server.store().accounts = Json::array({accountJson(u"acc_ada"_s, 0)});
  // The hold must be in place before the scope exists, because with a restored session the holder
  // asks as soon as it is listened to.
  auto answer = server.hold("GET", u"/accounts"_s);
  makeScope(knownSession());
  keep(accountsProvider);
  // Makes sure the request has reached the server before the sign-out; otherwise there would be no
  // late answer to test.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  await(session().logout());
  answer->release();
  // The late answer has been taken in, and everything it led to has run.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(cache->readAccounts(), std::nullopt);
  EXPECT_FALSE(scope().read(accountsProvider).hasValue());
}

TEST_F(ScenarioTest, AnswerAfterTheSessionEndedReachesTheCallerAndChangesNoList) {
  server.store().accounts = Json::array({accountJson(u"acc_ada"_s, 0)});
  makeScope(knownSession());
  keep(accountsProvider);
  loaded(accountsProvider);
  auto controller = scope().notifier(accountsProvider);
  server.script("PATCH", u"/accounts/:id"_s,
                FakeAnswer::json(accountJson(u"acc_ada"_s, 0, u"Late"_s)));
  auto answer = server.hold("PATCH", u"/accounts/:id"_s);
  // Left unawaited on purpose: the answer is held back until the session is over.
  auto updating = controller->updateAccount(u"acc_ada"_s, {.label = u"Late"_s});
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  await(session().logout());
  answer->release();
  // The caller still gets the result of his own update, while the holder and the cache stay empty.
  EXPECT_EQ(await(updating).label, u"Late"_s);
  ASSERT_TRUE(network->settle());
  EXPECT_FALSE(scope().read(accountsProvider).hasValue());
  EXPECT_EQ(cache->readAccounts(), std::nullopt);
}

}  // namespace
}  // namespace qp::test
