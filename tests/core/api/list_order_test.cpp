// The fake server orders a message list as a Quillpost server does: the snoozed view by wake-up,
// the trash by purge, every other view newest first, and the inbox with its pinned mail on top.

#include "api_fixture.h"
#include "sample_server.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// One listing to check: the messages to store, the view to ask for and the ids in the order the
// answer must have. It is the parameter of ListOrder, so a new case needs no new test.
struct OrderCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and made of
  // ASCII letters and digits.
  const char* name;
  MailView view;
  // Each message's id and the keys laid over it.
  std::vector<std::pair<const char*, Json>> messages;
  // Compared as a whole, so a missing or surplus message fails the case as much as a wrong order
  // does.
  QStringList expected;
};

class ListOrder : public ApiFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ListOrder, ListsAsTheServerOrders) {
  // Stored in reverse, so that no order follows from the storage.
  for (auto it = GetParam().messages.rbegin(); it != GetParam().messages.rend(); ++it)
    server.store().messages.push_back(
        FakeStore::messageJson(QString::fromLatin1(it->first), it->second));
  QStringList listed;
  // The largest case has four messages, so a limit of 50 puts the whole listing on one page and
  // the cursor can be ignored.
  const auto page = await(client()->listMessages({.view = GetParam().view}, 50));
  for (const MessageSummary& m : page.items)
    listed.append(m.id);
  EXPECT_EQ(listed, GetParam().expected);
}

// With m1 at this arrival and m2 at the later one, arrival gives m2, m1. Ordering by "date", 9 May
// against 1 May, would give m1, m2 and fail.
const Json kEarlierArrival = {{"receivedAt", "2024-05-01T08:00:00.000Z"},
                   {"date", "2024-05-09T00:00:00.000Z"}};
const Json kLaterArrival = {{"receivedAt", "2024-05-02T08:00:00.000Z"},
                   {"date", "2024-05-01T00:00:00.000Z"}};

// Takes the base by value, so the shared constants stay unchanged. A key found in both gets its
// value from the second argument.
Json laidOver(Json base, const Json& more) {
  for (const auto& [key, value] : more.items()) base[key] = value;
  return base;
}

// Shared by m3 and m4 to make a tie between the wake-ups of 1 January and 1 March. The expected m3
// before m4 is both the earlier arrival and the smaller id.
const Json kSnoozedTill2099 = {{"snoozedUntil", "2099-01-02T00:00:00.000Z"}};
// The trash cases add their own "purgeAt" to this. Equal purge times go by smaller id, so m2 comes
// before m3, and a null one goes behind every set one, so m0 and m1 follow m2.
const Json kInTrash = {{"location", "trash"}};

// Ties in the inbox go to the greater id, the reverse of the trash. ArrivalsCompareAsInstants
// fails if times are compared as text: "." sorts before "Z", so 08:00:00.500Z would wrongly count
// as earlier than 08:00:00Z. The two pinned cases give m1 and m2 the same keys and differ in the
// view, which alone turns the order round.
INSTANTIATE_TEST_SUITE_P(
    Views, ListOrder,
    ::testing::Values(
        // "date" says the opposite of "receivedAt": only the arrival counts.
        OrderCase{"NewestArrivalFirst",
                  MailView::all,
                  {{"m1", kEarlierArrival}, {"m2", kLaterArrival}},
                  {u"m2"_s, u"m1"_s}},
        OrderCase{"InTheInboxPinnedFirst",
                  MailView::inbox,
                  {{"m1", kLaterArrival},
                   {"m2", laidOver(kEarlierArrival, {{"isPinned", true}})},
                   {"m3", kEarlierArrival}},
                  {u"m2"_s, u"m1"_s, u"m3"_s}},
        OrderCase{"ElsewherePinnedIsNoMatter",
                  MailView::all,
                  {{"m1", kLaterArrival}, {"m2", laidOver(kEarlierArrival, {{"isPinned", true}})}},
                  {u"m1"_s, u"m2"_s}},
        OrderCase{"SameArrivalGreaterIdFirst",
                  MailView::inbox,
                  {{"m2", kEarlierArrival}, {"m1", kEarlierArrival}},
                  {u"m2"_s, u"m1"_s}},
        // Written without milliseconds, the later arrival is still the later one.
        OrderCase{"ArrivalsCompareAsInstants",
                  MailView::inbox,
                  {{"m1", {{"receivedAt", "2024-05-01T08:00:00.500Z"}}},
                   {"m2", {{"receivedAt", "2024-05-01T08:00:00Z"}}}},
                  {u"m1"_s, u"m2"_s}},
        OrderCase{"SnoozedEarliestWakeFirst",
                  MailView::snoozed,
                  {{"m1", laidOver(kLaterArrival, {{"snoozedUntil", "2099-03-01T00:00:00.000Z"}})},
                   {"m2",
                    laidOver(kEarlierArrival, {{"snoozedUntil", "2099-01-01T00:00:00.000Z"}})},
                   {"m4", laidOver(kLaterArrival, kSnoozedTill2099)},
                   {"m3", laidOver(kEarlierArrival, kSnoozedTill2099)}},
                  {u"m2"_s, u"m3"_s, u"m4"_s, u"m1"_s}},
        OrderCase{"TrashFirstPurgedFirstThenSmallerId",
                  MailView::trash,
                  {{"m2", laidOver(kInTrash, {{"purgeAt", "2099-01-01T00:00:00.000Z"}})},
                   {"m3", laidOver(kInTrash, {{"purgeAt", "2099-01-01T00:00:00.000Z"}})},
                   {"m1", laidOver(kInTrash, {{"purgeAt", "2099-02-01T00:00:00.000Z"}})}},
                  {u"m2"_s, u"m3"_s, u"m1"_s}},
        OrderCase{"TrashWithoutPurgeLast",
                  MailView::trash,
                  {{"m1", laidOver(kInTrash, {{"purgeAt", nullptr}})},
                   {"m2", laidOver(kInTrash, {{"purgeAt", "2099-05-01T00:00:00.000Z"}})},
                   {"m0", laidOver(kInTrash, {{"purgeAt", nullptr}})}},
                  {u"m2"_s, u"m0"_s, u"m1"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

using TrashRetention = ApiFixture;

TEST_F(TrashRetention, ADeletedMessageIsPurgedAfterItAndARestoredOneIsNot) {
  server.store().settings["trashRetentionDays"] = 7;
  server.store().messages.push_back(FakeStore::messageJson(u"m1"_s));
  const auto api = client();

  const ActionResult deleted = await(api->performAction({u"m1"_s}, MessageAction::delete_)).at(0);
  // Both times are optional and are dereferenced next, so the test has to stop here if one is
  // missing.
  ASSERT_TRUE(deleted.message && deleted.message->deletedAt && deleted.message->purgeAt);
  // Seven days are 604800 seconds. Counting from the answer's own deletion time keeps the test
  // independent of the clock.
  EXPECT_EQ(*deleted.message->purgeAt, deleted.message->deletedAt->addSecs(7 * 86400));

  // Acts on the message deleted above, so the order of the two calls matters.
  const ActionResult restored = await(api->performAction({u"m1"_s}, MessageAction::restore)).at(0);
  ASSERT_TRUE(restored.message);
  EXPECT_FALSE(restored.message->deletedAt);
  EXPECT_FALSE(restored.message->purgeAt);
}

// The sample mail shows what the order is for: a "Pinned" section and what goes first.
TEST(DevelopmentServerData, ListsPinnedMailFirstAndTheTrashByPurge) {
  SampleServer sample;
  const auto api = sample.signIn();
  ASSERT_TRUE(api);

  const auto inbox = await(api->listMessages({.view = MailView::inbox}, 500)).items;
  const auto firstUnpinned = std::find_if(inbox.begin(), inbox.end(),
                                          [](const MessageSummary& m) { return !m.isPinned; });
  // Fails for an empty inbox too, because begin and end are then the same.
  EXPECT_NE(firstUnpinned, inbox.begin()) << "no pinned message on top";
  // No pinned message after the first unpinned one means that the pinned ones form a single block
  // at the top.
  EXPECT_TRUE(std::none_of(firstUnpinned, inbox.end(),
                           [](const MessageSummary& m) { return m.isPinned; }));

  const auto trash = await(api->listMessages({.view = MailView::trash}, 500)).items;
  // With fewer than two messages there would be no neighbours to compare.
  ASSERT_GE(trash.size(), 2);
  for (qsizetype i = 0; i < trash.size(); ++i) {
    ASSERT_TRUE(trash[i].purgeAt && trash[i].deletedAt) << trash[i].id.toStdString();
    if (i > 0) {
      // Equal purge times are allowed here.
      EXPECT_LE(*trash[i - 1].purgeAt, *trash[i].purgeAt);
    }
  }
}

}  // namespace
}  // namespace qp::test
