// The account and tag lists: cache first, events, optimistic deletion and reordering.
#include "core/api/api_exception.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/providers/list_edits.h"
#include "core/providers/tags_controller.h"
#include "providers_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Checks the account and tag lists from the cache to the screen and back: what shows first, what a
// refresh replaces, and what each change sends and stores. A test fills the server and, where
// needed, the cache, and only then builds the scope, because the providers read both from there
// on. Tests that send events sign in for real, while most others start from a known session. Reads
// before an await show the optimistic list, reads after it the settled one. Later suites run the
// same cases over both lists through a kind parameter.
QStringList idsOf(const auto& list) {
  QStringList ids;
  for (const auto& item : list) ids.append(item.id);
  return ids;
}

class ServerListsTest : public ProvidersFixture {
 protected:
  // Builds no scope, unlike a fixture ready for use: each test must first prepare cache and
  // scripts and then call makeScope itself. The accounts are stored with their sort orders
  // reversed, so a list shown as acc_a, acc_b has been sorted on this side.
  void SetUp() override {
    ProvidersFixture::SetUp();
    server.store().accounts = Json::array({accountJson(u"acc_b"_s, 1), accountJson(u"acc_a"_s, 0)});
    server.store().tags =
        Json::array({tagJson(u"t1"_s, u"Work"_s, 0), tagJson(u"t2"_s, u"Home"_s, 1),
                     tagJson(u"t3"_s, u"Bills"_s, 2), tagJson(u"t4"_s, u"Kids"_s, 3)});
  }
  // Needs a loaded or cached tag list, as the value is dereferenced without a check.
  QList<Tag> tagsOnScreen() { return *scope().read(tagsProvider).value; }
};

TEST_F(ServerListsTest, CachedListsShowBeforeAnyRequestThenRefresh) {
  // Written before the scope is built, with ids the server does not know, so cached entries and
  // fetched ones cannot be confused.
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
  // Nothing has waited since the providers were first read, so both lists must have come straight
  // from the cache.
  EXPECT_EQ(requestsTo("GET", "/accounts") + requestsTo("GET", "/tags"), 0);

  // The counts of 2 and 4 are those of the server's lists; each cached list has a single entry, so
  // reaching them means the refresh replaced it.
  ASSERT_TRUE(spinUntil([&] { return idsOf(*scope().read(accountsProvider).value).size() == 2; }));
  ASSERT_TRUE(spinUntil([&] { return idsOf(*scope().read(tagsProvider).value).size() == 4; }));
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), (QStringList{u"acc_a"_s, u"acc_b"_s}));
  // The refreshed list is written back in its sorted order, not in the order the server sent.
  EXPECT_EQ(idsOf(*cache->readAccounts()), (QStringList{u"acc_a"_s, u"acc_b"_s}));
}

TEST_F(ServerListsTest, FailedRefreshKeepsTheShownList) {
  await(cache->writeAccounts({Account::fromJson(accountJson(u"acc_old"_s, 0))}));
  // Covers two failures: the refresh that follows showing the cached list, and the explicit one
  // below.
  server.script("GET", u"/accounts"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s), 2);
  LogCapture log;
  makeScope(knownSession());
  keep(accountsProvider);
  // Nobody awaits the automatic refresh, so its failure only appears in the log. Waiting for the
  // line also ensures that the first scripted error is used up before the explicit refresh starts.
  ASSERT_TRUE(spinUntil([&] {
    return log.count(
               u"Quillpost: refresh of AccountsController failed "
               u"(ApiException(500 internal: Broken))"_s) == 1;
  })) << log.lines().join(u'\n').toStdString();

  auto refreshing = scope().notifier(accountsProvider)->refresh();
  // An explicit refresh passes the failure to its caller, yet the list stays on show and in the
  // cache.
  EXPECT_THROW(await(refreshing), ApiException);
  const auto value = scope().read(accountsProvider);
  ASSERT_TRUE(value.hasData());
  EXPECT_EQ(idsOf(*value.value), QStringList{u"acc_old"_s});
  EXPECT_EQ(idsOf(*cache->readAccounts()), QStringList{u"acc_old"_s});
}

TEST_F(ServerListsTest, WithoutCacheTheListLoadsSortedAndIsCached) {
  makeScope(knownSession());
  keep(accountsProvider);
  // With an empty cache there is nothing to show, so the provider starts in the loading state
  // instead of with an empty list.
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
  // The order -1 puts t3 first. The other two share order 0 and are placed by name, Alpha before
  // beta, although the server lists them the other way round.
  EXPECT_EQ(idsOf(loaded(tagsProvider)), (QStringList{u"t3"_s, u"t2"_s, u"t1"_s}));
}

TEST_F(ServerListsTest, AccountEventBeforeTheFirstLoadMakesAListOfThatAccount) {
  // The load never finishes, so the list seen later can only be built from the event.
  server.script("GET", u"/accounts"_s, FakeAnswer::hang());
  makeScope();
  signIn();
  keep(accountsProvider);
  ASSERT_TRUE(waitForRequests("GET", "/accounts", 1));
  sendEvent({{"type", "account.created"}, {"data", {{"account", accountJson(u"acc_new"_s, 5)}}}});
  const auto value = scope().read(accountsProvider);
  ASSERT_TRUE(value.hasData());
  // Unlike the outbox, which reloads when an event finds no list, the accounts start a list from
  // the event's account.
  EXPECT_EQ(idsOf(*value.value), QStringList{u"acc_new"_s});
}

TEST_F(ServerListsTest, AccountEventsChangeTheListAndTheCache) {
  makeScope();
  signIn();
  keep(accountsProvider);
  loaded(accountsProvider);
  // Three events on one list: acc_a moves from order 0 to 7, acc_c enters with 3, and acc_b goes.
  // That leaves acc_c (3) before acc_a (7), so an updated entry is sorted again and does not keep
  // its old place.
  sendEvent({{"type", "account.updated"},
             {"data", {{"account", accountJson(u"acc_a"_s, 7, u"Renamed"_s)}}}});
  sendEvent({{"type", "account.created"}, {"data", {{"account", accountJson(u"acc_c"_s, 3)}}}});
  sendEvent({{"type", "account.deleted"}, {"data", {{"id", "acc_b"}}}});
  const QList<Account> accounts = *scope().read(accountsProvider).value;
  EXPECT_EQ(idsOf(accounts), (QStringList{u"acc_c"_s, u"acc_a"_s}));
  EXPECT_EQ(accounts[1].label, u"Renamed"_s);
  // Compares whole accounts, not just ids, so the new label must have reached the cache too.
  EXPECT_EQ(*cache->readAccounts(), accounts);
}

TEST_F(ServerListsTest, AccountByIdFollowsTheList) {
  makeScope();
  signIn();
  keep(accountByIdProvider(u"acc_c"_s));
  // The list has not loaded yet; a missing account reads as no value, not as an error.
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
  // Only the two fields that were set may be in the body, so an update leaves the account's other
  // fields out of the request.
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
  // Applies to the first deletion only; the forced one below is answered by the fake server
  // itself.
  server.script(
      "DELETE", u"/accounts/:id"_s,
      FakeAnswer::error(409, u"conflict"_s, u"Backup only"_s, Json({{"backupOnlyMessages", 3}})));
  auto refused = controller->deleteAccount(u"acc_a"_s, false);
  EXPECT_THROW(await(refused), ApiException);
  // The account is still listed after the refusal. Accounts wait for the server's consent here,
  // whereas deleting a tag removes it from the screen at once.
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), (QStringList{u"acc_a"_s, u"acc_b"_s}));

  auto forced = controller->deleteAccount(u"acc_a"_s, true);
  await(forced);
  // The force argument travels in the query string.
  EXPECT_EQ(server.requestsTo("DELETE", u"/accounts/:id"_s).last().query, "force=true");
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), QStringList{u"acc_b"_s});
  EXPECT_EQ(idsOf(*cache->readAccounts()), QStringList{u"acc_b"_s});
}

TEST_F(ServerListsTest, ReorderSendsOnlyTheMovedSortOrdersAndShowsAtOnce) {
  makeScope(knownSession());
  keep(tagsProvider);
  loaded(tagsProvider);
  auto reordering = scope().notifier(tagsProvider)->reorder({u"t3"_s, u"t1"_s, u"t2"_s, u"t4"_s});
  // Read before the await, so no answer from the server is involved yet.
  EXPECT_EQ(idsOf(tagsOnScreen()), (QStringList{u"t3"_s, u"t1"_s, u"t2"_s, u"t4"_s}));
  await(reordering);

  QMap<QString, Json> sent;
  for (const auto& request : server.requestsTo("PATCH", u"/tags/:id"_s))
    sent.insert(QString::fromUtf8(request.path.split('/').last()), request.json());
  // The sort order is the position in the list: t3 goes from 2 to 0, t1 from 0 to 1 and t2 from 1
  // to 2. t4 keeps 3 and is not sent. The map returns its keys sorted, so the order in which the
  // requests arrived does not matter.
  EXPECT_EQ(sent.keys(), (QStringList{u"t1"_s, u"t2"_s, u"t3"_s}));
  EXPECT_EQ(sent[u"t3"_s], Json({{"sortOrder", 0}}));
  EXPECT_EQ(sent[u"t1"_s], Json({{"sortOrder", 1}}));
  EXPECT_EQ(sent[u"t2"_s], Json({{"sortOrder", 2}}));
  // The list on screen is already right, so a successful reorder does not fetch it again.
  EXPECT_EQ(requestsTo("GET", "/tags"), 1);
}

TEST_F(ServerListsTest, FailedReorderReloadsTheListQuietly) {
  makeScope(knownSession());
  keep(tagsProvider);
  loaded(tagsProvider);
  // Refuses the changes for both moved tags, so the server keeps its old order.
  server.script("PATCH", u"/tags/:id"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s), -1);
  auto reordering = scope().notifier(tagsProvider)->reorder({u"t2"_s, u"t1"_s});
  EXPECT_THROW(await(reordering), ApiException);
  ASSERT_TRUE(waitForRequests("GET", "/tags", 2));
  // The reload puts t1 back in front, undoing the optimistic order.
  ASSERT_TRUE(spinUntil([&] { return tagsOnScreen()[0].id == u"t1"_s; }));
}

// One order to ask for, the list it must produce and the changes it must send. The ids may include
// unknown ones, so ids and shown can differ.
struct AccountOrderCase {
  const char* label;
  QStringList ids;
  QStringList shown;
  QMap<QString, int> sent;  // account id -> the sort order sent for it
};

// GoogleTest finds this overload through the type's namespace and prints the label for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const AccountOrderCase& c, std::ostream* os) {
  *os << c.label;
}

// WithParamInterface adds the parameter to a fixture that already derives from a test class;
// TestWithParam would bring in a second test base.
class AccountReorder : public ServerListsTest,
                       public testing::WithParamInterface<AccountOrderCase> {};

// The new order shows at once and is cached; only the accounts whose position changed are
// sent, and the server's answers are not applied (no reload either).
TEST_P(AccountReorder, ShowsAtOnceAndSendsOnlyTheMovedOrders) {
  const auto& c = GetParam();
  // Gives three accounts, acc_a, acc_b and acc_c, with orders 0, 1 and 2; every case below is
  // worked out from these.
  server.store().accounts.push_back(accountJson(u"acc_c"_s, 2));
  makeScope(knownSession());
  keep(accountsProvider);
  loaded(accountsProvider);

  auto reordering = scope().notifier(accountsProvider)->reorder(c.ids);
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), c.shown);
  // The cache is checked before the await as well, so it is written without waiting for the
  // server.
  EXPECT_EQ(idsOf(*cache->readAccounts()), c.shown);
  await(reordering);

  QMap<QString, int> sent;
  for (const auto& request : server.requestsTo("PATCH", u"/accounts/:id"_s)) {
    const Json body = request.json();
    EXPECT_EQ(body.size(), 1u) << body.dump();
    // An absent sortOrder becomes -1, which no case expects, so it fails the comparison below.
    sent.insert(QString::fromUtf8(request.path.split('/').last()), body.value("sortOrder", -1));
  }
  EXPECT_EQ(sent, c.sent);
  EXPECT_EQ(requestsTo("GET", "/accounts"), 1);
  // Read again once the answers are in, to show that they did not disturb the order.
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), c.shown);
}

// The order sent is the position in the ids passed in, not in the list shown. In the last case
// acc_x is skipped but still takes position 0: acc_b is at 1, which it already had, so it is not
// sent, while acc_a gets 2 and acc_c gets 3. In first_stays, acc_a keeps 0 and only the other two
// are sent.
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
  // Refuses one of the two changes; the other goes through.
  server.script("PATCH", u"/accounts/:id"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s),
                1);
  auto reordering = scope().notifier(accountsProvider)->reorder({u"acc_b"_s, u"acc_a"_s});
  EXPECT_EQ(idsOf(*scope().read(accountsProvider).value), (QStringList{u"acc_b"_s, u"acc_a"_s}));
  EXPECT_THROW(await(reordering), ApiException);
  ASSERT_TRUE(waitForRequests("GET", "/accounts", 2));
  // The server kept one change and refused the other: the reload shows what it holds.
  ASSERT_TRUE(spinUntil([&] {
    // Swapping the accounts asks for acc_b 0 and acc_a 1, from acc_a 0 and acc_b 1. If only
    // acc_b's change is kept, both hold 0; if only acc_a's is kept, both hold 1. Equal orders
    // therefore prove the reload whichever request was refused.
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
  // The call only triggers work on the server: the list is the same value as before and no new
  // request for it is made.
  EXPECT_EQ(*scope().read(accountsProvider).value, before);
  EXPECT_EQ(requestsTo("GET", "/accounts"), 1);

  // An id the server does not know fails through the future and leaves the list alone too.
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
  // The tag disappears before the server has answered, which is why a refusal needs the restoring
  // checked below.
  EXPECT_EQ(idsOf(tagsOnScreen()), (QStringList{u"t1"_s, u"t3"_s, u"t4"_s}));
  EXPECT_THROW(await(deleting), ApiException);
  // The tag returns to its second place instead of the end, and the cache gets the same list, so a
  // restart would not lose the tag.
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
  // Order -1 moves t4 from last to first, and t2 is gone from both the list and the lookup by id.
  EXPECT_EQ(idsOf(tagsOnScreen()), (QStringList{u"t4"_s, u"t1"_s, u"t3"_s}));
  EXPECT_EQ(scope().read(tagByIdProvider(u"t2"_s)), std::nullopt);

  auto creating = scope().notifier(tagsProvider)->create(u"Travel"_s, u"#FF98B8"_s);
  const Tag created = await(creating);
  // The id is taken from the returned tag, so the test only checks that this tag is present, on
  // screen and in the cache, not where it stands.
  EXPECT_TRUE(idsOf(tagsOnScreen()).contains(created.id));
  EXPECT_TRUE(idsOf(*cache->readTags()).contains(created.id));
}

// Here to is the index the entry has after the move, counted once it has been taken out.
struct MoveCase {
  int from, to;
  QStringList expected;
};

class MovedIds : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovedIds, MovesOneIdWithinTheList) {
  const QStringList ids{u"a"_s, u"b"_s, u"c"_s};
  EXPECT_EQ(lists::movedIds(ids, GetParam().from, GetParam().to), GetParam().expected);
}

// In the first case, taking out a leaves b, c, and inserting at 2 gives b, c, a. A target of 9 is
// limited to the last place, but a source of 5 names no entry, so the list comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, MovedIds,
                         ::testing::Values(MoveCase{0, 2, {u"b"_s, u"c"_s, u"a"_s}},
                                           MoveCase{2, 0, {u"c"_s, u"a"_s, u"b"_s}},
                                           MoveCase{1, 9, {u"a"_s, u"c"_s, u"b"_s}},  // held in
                                           MoveCase{5, 0, {u"a"_s, u"b"_s, u"c"_s}}));

// Both lists are one cached list: each case runs against the tags and the accounts, four
// entries e1..e4 in that order on the server.
enum class Kind { tags, accounts };
// Both the starting order and the expected result of the moves that change nothing.
const QStringList kSeeded{u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s};

// Hides the difference between the two providers behind a kind, so that one test body can run on
// either. The helpers branch with if where the providers have different types, and return common
// types such as id lists.
class CachedList : public ServerListsTest {
 protected:
  // Replaces the entries the base fixture stored. Entry number i gets id e(i+1) and order i, so e1
  // has 0 and e4 has 3. It must run before the scope is built, or the first load could fetch the
  // old entries.
  void seed() {
    server.store().tags = Json::array();
    server.store().accounts = Json::array();
    for (int i = 0; i < 4; ++i) {
      const QString id = u"e"_s + QString::number(i + 1);
      server.store().tags.push_back(tagJson(id, u"Tag "_s + id, i));
      server.store().accounts.push_back(accountJson(id, i));
    }
  }
  // Returns only after the first load has arrived, so the reorder that follows has a full list to
  // work on. ASSERT_TRUE needs a function returning void, hence no result.
  void start(Kind kind) {
    seed();
    makeScope(knownSession());
    keepList(kind);
    ASSERT_TRUE(spinUntil([&] { return shown(kind) == kSeeded; }));
  }
  // The path requests are counted by, whereas path() below gives the pattern with an id that
  // scripts and recorded changes use.
  static const char* listPath(Kind kind) { return kind == Kind::tags ? "/tags" : "/accounts"; }
  static QString path(Kind kind) { return kind == Kind::tags ? u"/tags/:id"_s : u"/accounts/:id"_s; }
  void keepList(Kind kind) {
    if (kind == Kind::tags)
      keep(tagsProvider);
    else
      keep(accountsProvider);
  }
  // Uses the overload that takes indexes; the tests above pass a complete list of ids.
  Future<void> reorder(Kind kind, int from, int to) {
    if (kind == Kind::tags) return scope().notifier(tagsProvider)->reorder(from, to);
    return scope().notifier(accountsProvider)->reorder(from, to);
  }
  // The ids on screen; none while loading.
  QStringList shown(Kind kind) {
    // A generic lambda, because the two providers hold lists of different types.
    const auto ids = [](const auto& value) { return value.value ? idsOf(*value.value) : QStringList{}; };
    if (kind == Kind::tags) return ids(scope().read(tagsProvider));
    return ids(scope().read(accountsProvider));
  }
  // Tells a list that was never written from an empty one; cached() returns no ids for both.
  bool isCached(Kind kind) {
    return kind == Kind::tags ? cache->readTags().has_value() : cache->readAccounts().has_value();
  }
  QStringList cached(Kind kind) {
    if (kind == Kind::tags) return idsOf(cache->readTags().value_or(QList<Tag>{}));
    return idsOf(cache->readAccounts().value_or(QList<Account>{}));
  }
  // The sort order sent for each entry, by id.
  QMap<QString, int> sent(Kind kind) {
    QMap<QString, int> orders;
    for (const auto& request : server.requestsTo("PATCH", path(kind))) {
      const Json body = request.json();
      // Each request may change the sort order and nothing else.
      EXPECT_EQ(body.size(), 1u) << body.dump();
      // Keyed by the last part of the path. A second request for the same id would replace the
      // first, so the map holds the last order sent.
      orders.insert(QString::fromUtf8(request.path.split('/').last()), body.value("sortOrder", -1));
    }
    return orders;
  }
};

std::string kindName(Kind kind) {
  return kind == Kind::tags ? "tags" : "accounts";
}

// The expected result of moving one entry of e1..e4 by index; sent is empty where nothing may
// reach the server.
struct IndexMoveCase {
  const char* label;
  int from, to;
  QStringList shown;
  QMap<QString, int> sent;
};

class ReorderByIndex : public CachedList,
                       public testing::WithParamInterface<std::tuple<Kind, IndexMoveCase>> {};

// The new order shows at once and is cached; only the entries whose position changed are sent.
TEST_P(ReorderByIndex, ShowsAtOnceAndSendsOnlyTheMovedOrders) {
  const auto [kind, c] = GetParam();
  start(kind);
  auto reordering = reorder(kind, c.from, c.to);
  EXPECT_EQ(shown(kind), c.shown);
  // Screen and cache are both compared before the await, so neither depends on the server's
  // answer.
  EXPECT_EQ(cached(kind), c.shown);
  await(reordering);
  // Lets outstanding traffic finish first, so that a late change or reload would be counted.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(sent(kind), c.sent);
  EXPECT_EQ(requestsTo("GET", listPath(kind)), 1);
  EXPECT_EQ(shown(kind), c.shown);
}

// Combine runs each of the six moves on both lists. Moving 0 to 2 shifts e2 and e3 up by one and
// puts e1 at 2, while e4 keeps 3 and is not sent. A target past the end means the last place. A
// source of 4 is just outside the four entries and -1 lies before them, so both do nothing.
INSTANTIATE_TEST_SUITE_P(
    Moves, ReorderByIndex,
    testing::Combine(
        testing::Values(Kind::tags, Kind::accounts),
        testing::Values(
            IndexMoveCase{"down",
                          0,
                          2,
                          {u"e2"_s, u"e3"_s, u"e1"_s, u"e4"_s},
                          {{u"e2"_s, 0}, {u"e3"_s, 1}, {u"e1"_s, 2}}},
            IndexMoveCase{"up",
                          3,
                          1,
                          {u"e1"_s, u"e4"_s, u"e2"_s, u"e3"_s},
                          {{u"e4"_s, 1}, {u"e2"_s, 2}, {u"e3"_s, 3}}},
            IndexMoveCase{"same_place", 1, 1, kSeeded, {}},
            IndexMoveCase{"past_the_end_goes_last",
                          1,
                          9,
                          {u"e1"_s, u"e3"_s, u"e4"_s, u"e2"_s},
                          {{u"e3"_s, 1}, {u"e4"_s, 2}, {u"e2"_s, 3}}},
            IndexMoveCase{"from_past_the_end", 4, 0, kSeeded, {}},
            IndexMoveCase{"from_before_the_start", -1, 2, kSeeded, {}})),
    [](const auto& info) {
      // Joins kind and label into names such as tags_down. GoogleTest requires unique names of
      // letters, digits and underscores, so labels must keep to these.
      return kindName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
    });

// For tests whose steps are the same for both lists and need nothing but the kind.
class CachedListOf : public CachedList, public testing::WithParamInterface<Kind> {};

// The refusal reaches the caller and the list reloads the server's order.
TEST_P(CachedListOf, RefusedReorderPassesTheFailureOnAndReloadsTheServersOrder) {
  const Kind kind = GetParam();
  start(kind);
  // Refuses the changes of all four entries, since moving the last to the front shifts every
  // position. The server thus still holds e1 to e4 in their first order.
  server.script("PATCH", path(kind), FakeAnswer::error(503, u"unavailable"_s, u"Try later"_s), -1);
  auto reordering = reorder(kind, 3, 0);
  EXPECT_EQ(shown(kind), (QStringList{u"e4"_s, u"e1"_s, u"e2"_s, u"e3"_s}));
  EXPECT_THROW(await(reordering), ApiException);
  ASSERT_TRUE(waitForRequests("GET", listPath(kind), 2));
  // The optimistic order was also written to the cache, so the reload has to correct both places.
  ASSERT_TRUE(spinUntil([&] { return shown(kind) == kSeeded && cached(kind) == kSeeded; }))
      << shown(kind).join(u',').toStdString();
}

TEST_P(CachedListOf, ReorderBeforeTheFirstLoadDoesNothing) {
  const Kind kind = GetParam();
  seed();
  // The load is started but never answered, so the provider has no list when the reorder comes.
  server.script("GET", QString::fromLatin1(listPath(kind)), FakeAnswer::hang());
  makeScope(knownSession());
  keepList(kind);
  ASSERT_TRUE(waitForRequests("GET", listPath(kind), 1));
  auto reordering = reorder(kind, 0, 2);
  // The future completes without an error, although there was nothing to move.
  await(reordering);
  EXPECT_TRUE(server.requestsTo("PATCH", path(kind)).isEmpty());
  // Checks that no empty list was stored either, which a later start would show as a real one.
  EXPECT_FALSE(isCached(kind));
}

// A reload that answers after sign-out is not written to the cache the next user reads.
TEST_P(CachedListOf, AReloadThatAnswersAfterSignOutIsNeverCached) {
  const Kind kind = GetParam();
  seed();
  makeScope();
  signIn();
  keepList(kind);
  // The first load must be over before the hold is set up, so that the held request is the
  // refresh.
  ASSERT_TRUE(spinUntil([&] { return shown(kind) == kSeeded; }));
  auto gate = server.hold("GET", QString::fromLatin1(listPath(kind)));
  auto refreshing = kind == Kind::tags ? scope().notifier(tagsProvider)->refresh()
                                       : scope().notifier(accountsProvider)->refresh();
  // Signing out must wait until the request is at the server; otherwise the refresh might not be
  // under way when the session ends.
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  auto signingOut = session().logout();
  await(signingOut);
  ASSERT_TRUE(sessionState().loggedOut());
  // Signing out has emptied the cache. A list found there later can only have been written by the
  // late answer.
  ASSERT_FALSE(isCached(kind));
  gate->release();
  // The refresh still completes normally for its caller; only its result is kept out of the cache.
  await(refreshing);
  ASSERT_TRUE(network->settle());
  EXPECT_FALSE(isCached(kind));
}

INSTANTIATE_TEST_SUITE_P(Lists, CachedListOf, testing::Values(Kind::tags, Kind::accounts),
                         [](const auto& info) { return kindName(info.param); });

}  // namespace
}  // namespace qp::test
