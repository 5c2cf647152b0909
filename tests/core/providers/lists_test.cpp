// The account and tag lists: cache first, events, optimistic deletion and reordering.
#include "core/api/api_exception.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/providers/tags_controller.h"
#include "providers_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

QStringList idsOf(const auto& list) {
  QStringList ids;
  for (const auto& item : list) ids.append(item.id);
  return ids;
}

class ServerListsTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    ProvidersFixture::SetUp();
    server.store().accounts = Json::array({accountJson(u"acc_b"_s, 1), accountJson(u"acc_a"_s, 0)});
    server.store().tags =
        Json::array({tagJson(u"t1"_s, u"Work"_s, 0), tagJson(u"t2"_s, u"Home"_s, 1),
                     tagJson(u"t3"_s, u"Bills"_s, 2), tagJson(u"t4"_s, u"Kids"_s, 3)});
  }
  QList<Tag> tagsOnScreen() { return *scope().read(tagsProvider).value; }
};

TEST_F(ServerListsTest, CachedListsShowBeforeAnyRequestThenRefresh) {
  await(cache->writeAccounts({Account::fromJson(accountJson(u"acc_old"_s, 0))}));
  await(cache->writeTags({Tag::fromJson(tagJson(u"t_old"_s, u"Old"_s, 0))}));
  makeScope(knownSession());
  keep(accountsProvider);
  keep(tagsProvider);

  const auto accounts = scope().read(accountsProvider);
  const auto tags = scope().read(tagsProvider);
  ASSERT_TRUE(accounts.hasData());
  ASSERT_TRUE(tags.hasData());
  EXPECT_EQ(idsOf(*accounts.value), QStringList{u"acc_old"_s});
  EXPECT_EQ(idsOf(*tags.value), QStringList{u"t_old"_s});
  EXPECT_EQ(requestsTo("GET", "/accounts") + requestsTo("GET", "/tags"), 0);

  ASSERT_TRUE(spinUntil([&] { return idsOf(*scope().read(accountsProvider).value).size() == 2; }));
  ASSERT_TRUE(spinUntil([&] { return idsOf(*scope().read(tagsProvider).value).size() == 4; }));
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), (QStringList{u"acc_a"_s, u"acc_b"_s}));
  EXPECT_EQ(idsOf(*cache->readAccounts()), (QStringList{u"acc_a"_s, u"acc_b"_s}));
}

TEST_F(ServerListsTest, FailedRefreshKeepsTheShownList) {
  await(cache->writeAccounts({Account::fromJson(accountJson(u"acc_old"_s, 0))}));
  server.script("GET", u"/accounts"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s), 2);
  LogCapture log;
  makeScope(knownSession());
  keep(accountsProvider);
  ASSERT_TRUE(spinUntil([&] {
    return log.count(
               u"Quillpost: refresh of AccountsController failed "
               u"(ApiException(500 internal: Broken))"_s) == 1;
  })) << log.lines().join(u'\n').toStdString();

  auto refreshing = scope().notifier(accountsProvider)->refresh();
  EXPECT_THROW(await(refreshing), ApiException);
  const auto value = scope().read(accountsProvider);
  ASSERT_TRUE(value.hasData());
  EXPECT_EQ(idsOf(*value.value), QStringList{u"acc_old"_s});
  EXPECT_EQ(idsOf(*cache->readAccounts()), QStringList{u"acc_old"_s});
}

TEST_F(ServerListsTest, WithoutCacheTheListLoadsSortedAndIsCached) {
  makeScope(knownSession());
  keep(accountsProvider);
  EXPECT_TRUE(scope().read(accountsProvider).isLoading());
  EXPECT_EQ(idsOf(loaded(accountsProvider)), (QStringList{u"acc_a"_s, u"acc_b"_s}));
  EXPECT_EQ(idsOf(*cache->readAccounts()), (QStringList{u"acc_a"_s, u"acc_b"_s}));
}

TEST_F(ServerListsTest, TagsWithEqualOrderSortByNameWithoutCase) {
  server.store().tags =
      Json::array({tagJson(u"t1"_s, u"beta"_s, 0), tagJson(u"t2"_s, u"Alpha"_s, 0),
                   tagJson(u"t3"_s, u"first"_s, -1)});
  makeScope(knownSession());
  keep(tagsProvider);
  EXPECT_EQ(idsOf(loaded(tagsProvider)), (QStringList{u"t3"_s, u"t2"_s, u"t1"_s}));
}

TEST_F(ServerListsTest, AccountEventBeforeTheFirstLoadMakesAListOfThatAccount) {
  server.script("GET", u"/accounts"_s, FakeAnswer::hang());
  makeScope();
  signIn();
  keep(accountsProvider);
  ASSERT_TRUE(waitForRequests("GET", "/accounts", 1));
  sendEvent({{"type", "account.created"}, {"data", {{"account", accountJson(u"acc_new"_s, 5)}}}});
  const auto value = scope().read(accountsProvider);
  ASSERT_TRUE(value.hasData());
  EXPECT_EQ(idsOf(*value.value), QStringList{u"acc_new"_s});
}

TEST_F(ServerListsTest, AccountEventsChangeTheListAndTheCache) {
  makeScope();
  signIn();
  keep(accountsProvider);
  loaded(accountsProvider);
  sendEvent({{"type", "account.updated"},
             {"data", {{"account", accountJson(u"acc_a"_s, 7, u"Renamed"_s)}}}});
  sendEvent({{"type", "account.created"}, {"data", {{"account", accountJson(u"acc_c"_s, 3)}}}});
  sendEvent({{"type", "account.deleted"}, {"data", {{"id", "acc_b"}}}});
  const QList<Account> accounts = *scope().read(accountsProvider).value;
  EXPECT_EQ(idsOf(accounts), (QStringList{u"acc_c"_s, u"acc_a"_s}));
  EXPECT_EQ(accounts[1].label, u"Renamed"_s);
  EXPECT_EQ(*cache->readAccounts(), accounts);
}

TEST_F(ServerListsTest, AccountByIdFollowsTheList) {
  makeScope();
  signIn();
  keep(accountByIdProvider(u"acc_c"_s));
  EXPECT_EQ(scope().read(accountByIdProvider(u"acc_c"_s)), std::nullopt);
  loaded(accountsProvider);
  sendEvent({{"type", "account.created"}, {"data", {{"account", accountJson(u"acc_c"_s, 3)}}}});
  const auto found = scope().read(accountByIdProvider(u"acc_c"_s));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, u"acc_c"_s);
}

TEST_F(ServerListsTest, UpdatedAccountTakesThePlaceOfTheOldOne) {
  makeScope(knownSession());
  keep(accountsProvider);
  loaded(accountsProvider);
  auto controller = scope().notifier(accountsProvider);
  auto updating = controller->updateAccount(u"acc_a"_s, {.label = u"Work"_s, .paused = true});
  const Account answered = await(updating);
  EXPECT_EQ(answered.label, u"Work"_s);
  EXPECT_EQ(server.requestsTo("PATCH", u"/accounts/:id"_s).last().json(),
            Json({{"label", "Work"}, {"paused", true}}));
  const QList<Account> accounts = *scope().read(accountsProvider).value;
  EXPECT_EQ(idsOf(accounts), (QStringList{u"acc_a"_s, u"acc_b"_s}));
  EXPECT_EQ(accounts[0].label, u"Work"_s);
}

TEST_F(ServerListsTest, DeletedAccountLeavesOnlyWhenTheServerAgrees) {
  makeScope(knownSession());
  keep(accountsProvider);
  loaded(accountsProvider);
  auto controller = scope().notifier(accountsProvider);
  server.script(
      "DELETE", u"/accounts/:id"_s,
      FakeAnswer::error(409, u"conflict"_s, u"Backup only"_s, Json({{"backupOnlyMessages", 3}})));
  auto refused = controller->deleteAccount(u"acc_a"_s, false);
  EXPECT_THROW(await(refused), ApiException);
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), (QStringList{u"acc_a"_s, u"acc_b"_s}));

  auto forced = controller->deleteAccount(u"acc_a"_s, true);
  await(forced);
  EXPECT_EQ(server.requestsTo("DELETE", u"/accounts/:id"_s).last().query, "force=true");
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), QStringList{u"acc_b"_s});
  EXPECT_EQ(idsOf(*cache->readAccounts()), QStringList{u"acc_b"_s});
}

TEST_F(ServerListsTest, ReorderSendsOnlyTheMovedSortOrdersAndShowsAtOnce) {
  makeScope(knownSession());
  keep(tagsProvider);
  loaded(tagsProvider);
  auto reordering = scope().notifier(tagsProvider)->reorder({u"t3"_s, u"t1"_s, u"t2"_s, u"t4"_s});
  EXPECT_EQ(idsOf(tagsOnScreen()), (QStringList{u"t3"_s, u"t1"_s, u"t2"_s, u"t4"_s}));
  await(reordering);

  QMap<QString, Json> sent;
  for (const auto& request : server.requestsTo("PATCH", u"/tags/:id"_s))
    sent.insert(QString::fromUtf8(request.path.split('/').last()), request.json());
  EXPECT_EQ(sent.keys(), (QStringList{u"t1"_s, u"t2"_s, u"t3"_s}));
  EXPECT_EQ(sent[u"t3"_s], Json({{"sortOrder", 0}}));
  EXPECT_EQ(sent[u"t1"_s], Json({{"sortOrder", 1}}));
  EXPECT_EQ(sent[u"t2"_s], Json({{"sortOrder", 2}}));
  EXPECT_EQ(requestsTo("GET", "/tags"), 1);
}

TEST_F(ServerListsTest, FailedReorderReloadsTheListQuietly) {
  makeScope(knownSession());
  keep(tagsProvider);
  loaded(tagsProvider);
  server.script("PATCH", u"/tags/:id"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s), -1);
  auto reordering = scope().notifier(tagsProvider)->reorder({u"t2"_s, u"t1"_s});
  EXPECT_THROW(await(reordering), ApiException);
  ASSERT_TRUE(waitForRequests("GET", "/tags", 2));
  ASSERT_TRUE(spinUntil([&] { return tagsOnScreen()[0].id == u"t1"_s; }));
}

struct AccountOrderCase {
  const char* label;
  QStringList ids;
  QStringList shown;
  QMap<QString, int> sent;  // account id -> the sort order sent for it
};

void PrintTo(const AccountOrderCase& c, std::ostream* os) {
  *os << c.label;
}

class AccountReorder : public ServerListsTest,
                       public testing::WithParamInterface<AccountOrderCase> {};

// The new order shows at once and is cached; only the accounts whose position changed are
// sent, and the server's answers are not applied (no reload either).
TEST_P(AccountReorder, ShowsAtOnceAndSendsOnlyTheMovedOrders) {
  const auto& c = GetParam();
  server.store().accounts.push_back(accountJson(u"acc_c"_s, 2));
  makeScope(knownSession());
  keep(accountsProvider);
  loaded(accountsProvider);

  auto reordering = scope().notifier(accountsProvider)->reorder(c.ids);
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), c.shown);
  EXPECT_EQ(idsOf(*cache->readAccounts()), c.shown);
  await(reordering);

  QMap<QString, int> sent;
  for (const auto& request : server.requestsTo("PATCH", u"/accounts/:id"_s)) {
    const Json body = request.json();
    EXPECT_EQ(body.size(), 1u) << body.dump();
    sent.insert(QString::fromUtf8(request.path.split('/').last()), body.value("sortOrder", -1));
  }
  EXPECT_EQ(sent, c.sent);
  EXPECT_EQ(requestsTo("GET", "/accounts"), 1);
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, AccountReorder,
    testing::Values(
        AccountOrderCase{"last_to_front",
                         {u"acc_c"_s, u"acc_a"_s, u"acc_b"_s},
                         {u"acc_c"_s, u"acc_a"_s, u"acc_b"_s},
                         {{u"acc_c"_s, 0}, {u"acc_a"_s, 1}, {u"acc_b"_s, 2}}},
        AccountOrderCase{"first_stays",
                         {u"acc_a"_s, u"acc_c"_s, u"acc_b"_s},
                         {u"acc_a"_s, u"acc_c"_s, u"acc_b"_s},
                         {{u"acc_c"_s, 1}, {u"acc_b"_s, 2}}},
        AccountOrderCase{"unchanged", {u"acc_a"_s, u"acc_b"_s, u"acc_c"_s},
                         {u"acc_a"_s, u"acc_b"_s, u"acc_c"_s}, {}},
        AccountOrderCase{"unknown_ids_are_skipped",
                         {u"acc_x"_s, u"acc_b"_s, u"acc_a"_s, u"acc_c"_s},
                         {u"acc_b"_s, u"acc_a"_s, u"acc_c"_s},
                         {{u"acc_a"_s, 2}, {u"acc_c"_s, 3}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ServerListsTest, FailedAccountReorderPassesTheFailureOnAndReloadsQuietly) {
  makeScope(knownSession());
  keep(accountsProvider);
  loaded(accountsProvider);
  server.script("PATCH", u"/accounts/:id"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s),
                1);
  auto reordering = scope().notifier(accountsProvider)->reorder({u"acc_b"_s, u"acc_a"_s});
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), (QStringList{u"acc_b"_s, u"acc_a"_s}));
  EXPECT_THROW(await(reordering), ApiException);
  ASSERT_TRUE(waitForRequests("GET", "/accounts", 2));
  // The server kept one change and refused the other: the reload shows what it holds.
  ASSERT_TRUE(spinUntil([&] {
    const auto list = *scope().read(accountsProvider).value;
    return list.size() == 2 && list[0].sortOrder == list[1].sortOrder;
  }));
}

TEST_F(ServerListsTest, SyncNowAsksTheServerAndChangesNothingHere) {
  makeScope(knownSession());
  keep(accountsProvider);
  const auto before = loaded(accountsProvider);
  auto syncing = scope().notifier(accountsProvider)->syncNow(u"acc_b"_s);
  await(syncing);
  const auto sent = server.requestsTo("POST", u"/accounts/:id/sync"_s);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_TRUE(sent[0].path.endsWith("/accounts/acc_b/sync")) << sent[0].path.toStdString();
  EXPECT_EQ(*scope().read(accountsProvider).value, before);
  EXPECT_EQ(requestsTo("GET", "/accounts"), 1);

  auto unknown = scope().notifier(accountsProvider)->syncNow(u"acc_gone"_s);
  EXPECT_THROW(await(unknown), ApiException);
  EXPECT_EQ(*scope().read(accountsProvider).value, before);
}

TEST_F(ServerListsTest, RefusedTagDeletionPutsTheTagBackInItsPlace) {
  makeScope(knownSession());
  keep(tagsProvider);
  loaded(tagsProvider);
  server.script("DELETE", u"/tags/:id"_s, FakeAnswer::error(409, u"conflict"_s, u"In use"_s));
  auto deleting = scope().notifier(tagsProvider)->deleteTag(u"t2"_s);
  EXPECT_EQ(idsOf(tagsOnScreen()), (QStringList{u"t1"_s, u"t3"_s, u"t4"_s}));
  EXPECT_THROW(await(deleting), ApiException);
  EXPECT_EQ(idsOf(tagsOnScreen()), (QStringList{u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s}));
  EXPECT_EQ(idsOf(*cache->readTags()), (QStringList{u"t1"_s, u"t2"_s, u"t3"_s, u"t4"_s}));
}

TEST_F(ServerListsTest, TagEventsAndCreation) {
  makeScope();
  signIn();
  keep(tagsProvider);
  keep(tagByIdProvider(u"t2"_s));
  loaded(tagsProvider);
  sendEvent({{"type", "tag.deleted"}, {"data", {{"id", "t2"}}}});
  sendEvent({{"type", "tag.updated"}, {"data", {{"tag", tagJson(u"t4"_s, u"Kids"_s, -1)}}}});
  EXPECT_EQ(idsOf(tagsOnScreen()), (QStringList{u"t4"_s, u"t1"_s, u"t3"_s}));
  EXPECT_EQ(scope().read(tagByIdProvider(u"t2"_s)), std::nullopt);

  auto creating = scope().notifier(tagsProvider)->create(u"Travel"_s, u"#FF98B8"_s);
  const Tag created = await(creating);
  EXPECT_TRUE(idsOf(tagsOnScreen()).contains(created.id));
  EXPECT_TRUE(idsOf(*cache->readTags()).contains(created.id));
}

}  // namespace
}  // namespace qp::test
