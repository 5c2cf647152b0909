/*
 * Checks what applyActionLocally makes of a message summary for each action in its tables, and how
 * ActionResult is read and written as JSON. The main table applies each action to one prepared
 * message and names the edit that should be the entire difference, so a stray change fails the
 * comparison. The current time, wake time and retention days are passed in as arguments, so the
 * expected dates can be computed exactly. Separate tests cover purge, retention limits and
 * snoozing without a time.
 */
#include "core/models/message_actions.h"

#include "message_fixture.h"
#include "record_checks.h"

#include <gtest/gtest.h>
#include <functional>

namespace qp {
namespace {

using testing::expectReadError;
using testing::expectRoundTrip;
using testing::kNow;
using testing::message;
using testing::parse;
using Problem = JsonReadError::Problem;

const Timestamp kWake = kNow.addSecs(3 * 3600);
// Five days back, so a deletion date left alone can be told from one newly set to kNow.
const Timestamp kEarlier = kNow.addSecs(-5 * 86400);

// A message with every field an action could touch already set, so a stray change shows.
MessageSummary busyMessage() {
  return message(u"m1"_qs, [](MessageSummary& m) {
    m.isFlagged = true;
    m.tagIds = {u"a"_qs, u"b"_qs};
    // One minute after kWake, so the snooze case has to replace the time rather than find it
    // already right.
    m.snoozedUntil = kWake.addSecs(60);
    // Trash dates on an archived message let the move cases show that those dates are left as they
    // were.
    m.deletedAt = kEarlier;
    // Counted with 30 days while the table runs with 14, so a delete that kept the old purge date
    // would be noticed.
    m.purgeAt = kEarlier.addSecs(30 * 86400);
    m.location = Location::archive;
  });
}

struct ActionCase {
  const char* what;
  MessageAction action;
  QStringList tagIds;
  // Edits a copy of the message as it was before the action; an empty function states that nothing
  // may change.
  std::function<void(MessageSummary&)> expectedChange;
};

// GoogleTest uses this to print a failing case by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const ActionCase& c) {
  return os << c.what;
}

class ApplyActionLocallyTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ApplyActionLocallyTest, ChangesOnlyItsFields) {
  const ActionCase& c = GetParam();
  const MessageSummary before = busyMessage();
  // Every action receives the wake time, the retention and the tags of its case, so those that
  // have no use for them are shown to ignore them.
  const std::optional<MessageSummary> after =
      applyActionLocally(before, c.action, kNow, kWake, 14, c.tagIds);
  MessageSummary expected = before;
  c.expectedChange(expected);
  // Has to stop the test here, because the next line dereferences the optional.
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, expected) << after->toString().toStdString();
}

const ActionCase kActionCases[] = {
    {"markRead_already_read", MessageAction::markRead, {}, [](auto&) {}},
    {"markUnread", MessageAction::markUnread, {}, [](auto& m) { m.isRead = false; }},
    {"flag_already_flagged", MessageAction::flag, {}, [](auto&) {}},
    {"unflag", MessageAction::unflag, {}, [](auto& m) { m.isFlagged = false; }},
    {"pin", MessageAction::pin, {}, [](auto& m) { m.isPinned = true; }},
    {"unpin_not_pinned", MessageAction::unpin, {}, [](auto&) {}},
    {"addTags_keeps_order_and_skips_carried",
     MessageAction::addTags,
     {u"b"_qs, u"c"_qs},
     [](auto& m) {
       // The message already carries a and b, so b is neither added again nor moved, and only c
       // goes to the end.
       m.tagIds = {u"a"_qs, u"b"_qs, u"c"_qs};
     }},
    {"addTags_given_twice_added_once",
     MessageAction::addTags,
     {u"d"_qs, u"c"_qs, u"d"_qs},
     [](auto& m) {
       // The second d is skipped: a, b plus d, c, d gives a, b, d, c in the order first given.
       m.tagIds = {u"a"_qs, u"b"_qs, u"d"_qs, u"c"_qs};
     }},
    {"addTags_nothing", MessageAction::addTags, {}, [](auto&) {}},
    {"removeTags", MessageAction::removeTags, {u"b"_qs}, [](auto& m) { m.tagIds = {u"a"_qs}; }},
    {"removeTags_not_carried", MessageAction::removeTags, {u"z"_qs}, [](auto&) {}},
    {"removeTags_all",
     MessageAction::removeTags,
     {u"a"_qs, u"b"_qs},
     [](auto& m) { m.tagIds.clear(); }},
    {"setTags_in_given_order",
     MessageAction::setTags,
     {u"c"_qs, u"a"_qs},
     [](auto& m) {
       // The given list replaces the old one entirely, so b is gone and c stands before a.
       m.tagIds = {u"c"_qs, u"a"_qs};
     }},
    {"setTags_nothing", MessageAction::setTags, {}, [](auto& m) { m.tagIds.clear(); }},
    {"tags_ignored_by_others", MessageAction::flag, {u"x"_qs}, [](auto&) {}},
    {"archive_keeps_trash_dates", MessageAction::archive, {}, [](auto&) {}},
    {"moveToInbox_keeps_trash_dates",
     MessageAction::moveToInbox,
     {},
     [](auto& m) { m.location = Location::inbox; }},
    {"notSpam", MessageAction::notSpam, {}, [](auto& m) { m.location = Location::inbox; }},
    {"spam", MessageAction::spam, {}, [](auto& m) { m.location = Location::junk; }},
    {"delete_keeps_snooze_and_flags",
     MessageAction::delete_,
     {},
     [](auto& m) {
       m.location = Location::trash;
       m.deletedAt = kNow;
       // Counted from the time of deletion with the 14 days passed in by the test body.
       m.purgeAt = kNow.addSecs(14 * 86400);
     }},
    {"restore_always_to_inbox",
     MessageAction::restore,
     {},
     [](auto& m) {
       // The message was archived, yet restore does not put it back there. Unlike moveToInbox, it
       // also clears both trash dates.
       m.location = Location::inbox;
       m.deletedAt.reset();
       m.purgeAt.reset();
     }},
    {"snooze_sets_the_given_time",
     MessageAction::snooze,
     {},
     [](auto& m) { m.snoozedUntil = kWake; }},
    {"unsnooze", MessageAction::unsnooze, {}, [](auto& m) { m.snoozedUntil.reset(); }},
};

INSTANTIATE_TEST_SUITE_P(Actions, ApplyActionLocallyTest, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ApplyActionLocallyTest, PurgeLeavesNothing) {
  EXPECT_EQ(applyActionLocally(busyMessage(), MessageAction::purge, kNow, std::nullopt, 30),
            std::nullopt);
  // A wake time, zero retention and a tag are passed as well, and the answer is still no message.
  EXPECT_EQ(applyActionLocally(message(u"x"_qs), MessageAction::purge, kNow, kWake, 0, {u"a"_qs}),
            std::nullopt);
}

TEST(ApplyActionLocallyTest, DeletePurgesAfterWholeDaysOfRetention) {
  // 12:00 on the 1st, 30 days: 12:00 thirty 24-hour days later, whatever the calendar.
  const Timestamp noonFirst = *json::parseDateText("2024-03-01T12:00:00Z");
  // Retention is counted in seconds of whole days: 30 times 86400 from 1 March ends on 31 March,
  // and 0 days makes the purge date equal to the deletion date. The two extreme int values stop at
  // the ends of the range instead of overflowing.
  const struct {
    int days;
    const char* purgeAt;
  } cases[] = {
      {30, "2024-03-31T12:00:00.000Z"},
      {1, "2024-03-02T12:00:00.000Z"},
      {0, "2024-03-01T12:00:00.000Z"},
      {365, "2025-03-01T12:00:00.000Z"},
      // The server's number is not trusted to keep the date within what a date text holds.
      {2147483647, "9999-12-31T23:59:59.999Z"},
      {-2147483647 - 1, "0000-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    const auto deleted = applyActionLocally(message(u"m"_qs), MessageAction::delete_, noonFirst,
                                            std::nullopt, c.days);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->location, Location::trash);
    EXPECT_EQ(deleted->deletedAt, noonFirst);
    ASSERT_TRUE(deleted->purgeAt);
    EXPECT_EQ(json::encodeDate(*deleted->purgeAt), QLatin1StringView(c.purgeAt));
    // The limited dates must also read back, or a stored message could be written but not loaded.
    EXPECT_TRUE(json::parseDateText(json::encodeDate(*deleted->purgeAt).toStdString()));
  }
}

TEST(ApplyActionLocallyTest, SnoozeWithoutATimeClearsIt) {
  // The message is already snoozed, so an empty result shows that the old time was removed and not
  // merely left unset.
  const auto result =
      applyActionLocally(busyMessage(), MessageAction::snooze, kNow, std::nullopt, 30);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->snoozedUntil, std::nullopt);
}

TEST(ApplyActionLocallyTest, IdempotentActionsGiveAnEqualCopy) {
  const MessageSummary plain = message(u"m"_qs);  // read, unsnoozed, in the inbox
  for (MessageAction action : {MessageAction::markRead, MessageAction::unsnooze,
                               MessageAction::moveToInbox, MessageAction::unpin}) {
    SCOPED_TRACE(enumText(action).toStdString());
    // Comparing the optional directly with the record also fails if the action returned no
    // message.
    EXPECT_EQ(applyActionLocally(plain, action, kNow, std::nullopt, 30), plain);
  }
}

TEST(ActionResultTest, ReadsWithAndWithoutNestedRecords) {
  const ActionResult bare = ActionResult::fromJson(parse(R"({"id":"m1","ok":true})"));
  EXPECT_EQ(bare, (ActionResult{u"m1"_qs, true, std::nullopt, std::nullopt}));
  // Compares the exact text, so key order counts, and absent records are written as null rather
  // than left out.
  EXPECT_EQ(bare.toJson().dump(), R"({"id":"m1","ok":true,"error":null,"message":null})");

  const ActionResult refused = ActionResult::fromJson(
      parse(R"({"id":"m2","ok":false,"error":{"code":"not_found","message":"gone"}})"));
  EXPECT_EQ(refused.error, (ActionError{u"not_found"_qs, u"gone"_qs}));
  expectRoundTrip(refused);

  expectRoundTrip(ActionResult{u"m1"_qs, true, std::nullopt, busyMessage()});
}

TEST(ActionResultTest, BadInputFailsAsAWhole) {
  const auto read = [](const char* text) {
    // Returns a function so that the read, and its exception, happen inside expectReadError.
    // Capturing the bare pointer is fine because the callers pass string literals, which live for
    // the whole program.
    return [text] { ActionResult::fromJson(parse(text)); };
  };
  expectReadError(read(R"({"id":"m1"})"), "ok", Problem::missing);
  expectReadError(read(R"({"ok":true})"), "id", Problem::missing);
  // Failures in a nested record carry the outer key in front, joined by a dot.
  expectReadError(read(R"({"id":"m1","ok":true,"error":{"code":"x"}})"), "error.message",
                  Problem::missing);
  expectReadError(read(R"({"id":"m1","ok":true,"error":"boom"})"), "error", Problem::wrongType);
  expectReadError(read(R"({"id":"m1","ok":true,"message":{"id":"m1"}})"), "message.accountId",
                  Problem::missing);
}

}  // namespace
}  // namespace qp
