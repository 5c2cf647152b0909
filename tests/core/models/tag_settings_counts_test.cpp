/*
 * Checks how tags, settings and mailbox counts are read from JSON, written back, copied with
 * changes and shown as text. Three helpers return a fresh valid object, and a test that needs a
 * fault spoils its own copy before reading it. Failures are checked by the path of the member and
 * the kind of problem. Counts get the closest look, because their JSON nests more deeply than the
 * record does and their maps must compare without regard to order.
 */
#include "core/models/counts.h"
#include "core/models/settings.h"
#include "core/models/tag.h"

#include "record_checks.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

using Problem = JsonReadError::Problem;

using testing::expectReadError;

// --- Tag ---

Json tagJson() {
  // The time is spelled with three decimals because toJson writes it so; another spelling of the
  // same moment would break the comparison with the written object.
  return Json::parse(
      R"({"id":"t1","name":"Work","color":"#4A6FA5","sortOrder":1,"createdAt":"2024-01-01T00:00:00.000Z"})");
}

TEST(Tag, RoundTripsItsFiveKeysInOrder) {
  const Tag t = Tag::fromJson(tagJson());
  EXPECT_EQ(t.name, u"Work"_s);
  EXPECT_EQ(t.toJson(), tagJson());
  // The diagnostic text shows six decimals of the second where the JSON has three, so the two
  // forms are not interchangeable.
  EXPECT_EQ(t.toString(),
            u"Tag(id: t1, name: Work, color: #4A6FA5, sortOrder: 1, createdAt: "
            u"2024-01-01T00:00:00.000000Z)"_s);
}

TEST(Tag, DebugStreamShowsTheDiagnosticText) {
  const Tag t = Tag::fromJson(tagJson());
  QString streamed;
  QDebug(&streamed) << t;
  // QDebug puts a space after what it prints, hence the trim.
  EXPECT_EQ(streamed.trimmed(), t.toString());
}

TEST(Tag, EveryKeyIsRequired) {
  for (const char* key : {"id", "name", "color", "sortOrder", "createdAt"}) {
    // A fresh copy per key, so that exactly one key is missing and the error can name no other.
    Json j = tagJson();
    j.erase(key);
    expectReadError([&j] { Tag::fromJson(j); }, key, Problem::missing);
  }
}

TEST(Tag, CopyWithAnotherSortOrder) {
  const Tag t = Tag::fromJson(tagJson());
  // Only the fields named in the braces change; the rest come from the original, and empty braces
  // give an equal tag.
  const Tag moved = t.copyWith({.sortOrder = 4});
  EXPECT_EQ(moved.sortOrder, 4);
  EXPECT_EQ(moved.id, t.id);
  EXPECT_EQ(t.copyWith({}), t);
}

// --- Settings ---

Json settingsJson() {
  return Json::parse(R"({"trashRetentionDays":30,"undoSendSeconds":10,"blockRemoteImages":true,
                         "defaultAccountId":"a1","notificationsEnabled":false})");
}

TEST(Settings, RoundTripsAndNeedsEveryButTheDefaultAccount) {
  const Settings s = Settings::fromJson(settingsJson());
  EXPECT_EQ(s.defaultAccountId, u"a1"_s);
  EXPECT_EQ(s.toJson(), settingsJson());
  for (const char* key :
       {"trashRetentionDays", "undoSendSeconds", "blockRemoteImages", "notificationsEnabled"}) {
    Json j = settingsJson();
    // Set to null here, not erased as in the tag test: for a required member both count as
    // missing.
    j[key] = nullptr;
    expectReadError([&j] { Settings::fromJson(j); }, key, Problem::missing);
  }
  Json j = settingsJson();
  // 10.0 equals 10 as a number but is stored as a floating value, and whole settings do not accept
  // that.
  j["undoSendSeconds"] = 10.0;
  expectReadError([&j] { Settings::fromJson(j); }, "undoSendSeconds", Problem::wrongType);
}

TEST(Settings, NullDefaultAccountIsNone) {
  Json j = settingsJson();
  // The default account is the one setting that may be null; it then reads as no value.
  j["defaultAccountId"] = nullptr;
  const Settings s = Settings::fromJson(j);
  EXPECT_EQ(s.defaultAccountId, std::nullopt);
  EXPECT_TRUE(s.toJson()["defaultAccountId"].is_null());
}

TEST(Settings, CopyWithKeepsOrClearsTheDefaultAccount) {
  const Settings s = Settings::fromJson(settingsJson());
  const Settings kept = s.copyWith({.undoSendSeconds = 20});
  EXPECT_EQ(kept.undoSendSeconds, 20);
  EXPECT_EQ(kept.defaultAccountId, u"a1"_s);
  EXPECT_EQ(kept.trashRetentionDays, 30);

  // Naming the field with no value clears the account, while leaving the field out, as above,
  // keeps a1. The change has to tell these two apart.
  EXPECT_EQ(s.copyWith({.defaultAccountId = std::nullopt}).defaultAccountId, std::nullopt);
  EXPECT_EQ(s.copyWith({.defaultAccountId = u"a2"_s}).defaultAccountId, u"a2"_s);
  // One flag goes from true to false and the other from false to true, so a given false must not
  // be mistaken for "not given".
  const Settings flipped = s.copyWith({.blockRemoteImages = false, .notificationsEnabled = true});
  EXPECT_FALSE(flipped.blockRemoteImages);
  EXPECT_TRUE(flipped.notificationsEnabled);
  EXPECT_EQ(s.copyWith({}), s);
}

// --- Counts ---

Json countsJson() {
  return Json::parse(R"({
    "views": {"inbox": {"total": 120, "unread": 7}, "flagged": 3, "pinned": 1, "snoozed": 2,
              "drafts": 4, "junk": 5, "trash": 6},
    "accounts": {"a1": {"inboxUnread": 3}, "a2": {"inboxUnread": 4}},
    "tags": {"t1": {"total": 9, "unread": 2}}
  })");
}

TEST(Counts, ReadsTheNestedForm) {
  const Counts c = Counts::fromJson(countsJson());
  // The first number is the total and the second the unread part: 120 and 7.
  EXPECT_EQ(c.views.inbox, (UnreadCount{120, 7}));
  EXPECT_EQ(c.views.trash, 6);
  // In the JSON an account is an object with inboxUnread inside; the record keeps just the number
  // under the account's id.
  EXPECT_EQ(c.accountInboxUnread.value(u"a1"_s), 3);
  EXPECT_EQ(c.accountInboxUnread.value(u"a2"_s), 4);
  EXPECT_EQ(c.tags.value(u"t1"_s), (UnreadCount{9, 2}));
}

TEST(Counts, WritesBackTheSameNestedObject) {
  EXPECT_EQ(Counts::fromJson(countsJson()).toJson(), countsJson());
  // Zeros and an empty tag map must be written out too, not dropped as if unset.
  const Json one = Json::parse(R"({"views": {"inbox": {"total": 0, "unread": 0}, "flagged": 0,
      "pinned": 0, "snoozed": 0, "drafts": 0, "junk": 0, "trash": 0},
      "accounts": {"a1": {"inboxUnread": 3}}, "tags": {}})");
  EXPECT_EQ(Counts::fromJson(one).accountInboxUnread.value(u"a1"_s), 3);
  EXPECT_EQ(Counts::fromJson(one).toJson(), one);
}

TEST(Counts, EmptyMapsReadEmpty) {
  Json j = countsJson();
  // An empty object is a valid map, whereas a missing one is an error in the failure table below.
  j["accounts"] = Json::object();
  j["tags"] = Json::object();
  const Counts c = Counts::fromJson(j);
  EXPECT_TRUE(c.accountInboxUnread.isEmpty());
  EXPECT_TRUE(c.tags.isEmpty());
}

TEST(Counts, MapsInAnotherOrderAreEqualAndHashAlike) {
  Json reordered = countsJson();
  reordered["accounts"] = Json::parse(R"({"a2": {"inboxUnread": 4}, "a1": {"inboxUnread": 3}})");
  const Counts a = Counts::fromJson(countsJson());
  const Counts b = Counts::fromJson(reordered);
  EXPECT_EQ(a, b);
  // The hash may not depend on the order in which the entries were added, or equal counts would
  // hash apart.
  EXPECT_EQ(qHash(a), qHash(b));
  // Changes a single number from 4 to 5 under the same keys, which shows that values are compared
  // and not only ids.
  reordered["accounts"]["a2"]["inboxUnread"] = 5;
  EXPECT_NE(a, Counts::fromJson(reordered));
}

struct BadCounts {
  const char* name;
  // Damages one place in an otherwise valid object, so the reported problem can come only from
  // there.
  std::function<void(Json&)> spoil;
  // Dotted path to the fault; the ids of accounts and tags are steps in it, as in
  // accounts.a2.inboxUnread.
  std::string key;
  Problem problem;
};

class CountsFailure : public ::testing::TestWithParam<BadCounts> {};

TEST_P(CountsFailure, CannotBeRead) {
  Json j = countsJson();
  GetParam().spoil(j);
  expectReadError([&j] { Counts::fromJson(j); }, GetParam().key, GetParam().problem);
}

// The faults sit at different depths: a whole section, a member of a view, one entry of a map and
// a member inside such an entry. The names may hold only letters, digits and underscores, as they
// end up in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, CountsFailure,
    ::testing::Values(
        BadCounts{"noViews", [](Json& j) { j.erase("views"); }, "views", Problem::missing},
        BadCounts{"accountsArray", [](Json& j) { j["accounts"] = Json::array(); }, "accounts",
                  Problem::wrongType},
        BadCounts{"noTags", [](Json& j) { j.erase("tags"); }, "tags", Problem::missing},
        BadCounts{"inboxUnreadMissing", [](Json& j) { j["views"]["inbox"].erase("unread"); },
                  "views.inbox.unread", Problem::missing},
        BadCounts{"flaggedFraction", [](Json& j) { j["views"]["flagged"] = 1.0; }, "views.flagged",
                  Problem::wrongType},
        BadCounts{"accountEntryNumber", [](Json& j) { j["accounts"]["a1"] = 3; }, "accounts.a1",
                  Problem::wrongType},
        BadCounts{"accountWithoutInboxUnread",
                  [](Json& j) { j["accounts"]["a2"] = Json::object(); }, "accounts.a2.inboxUnread",
                  Problem::missing},
        BadCounts{"tagUnreadText", [](Json& j) { j["tags"]["t1"]["unread"] = "2"; },
                  "tags.t1.unread", Problem::wrongType}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Counts, BadgeForEachView) {
  const Counts c = Counts::fromJson(countsJson());
  struct Case {
    MailView view;
    std::optional<int> badge;
  };
  // The inbox shows its unread 7, not its total 120; the six other counted views show their plain
  // number. All seven numbers differ, so a badge taken from the wrong view would be caught. The
  // last four views have no count and therefore no badge, which is not the same as a badge of 0.
  for (const Case& k :
       {Case{MailView::inbox, 7}, Case{MailView::flagged, 3}, Case{MailView::pinned, 1},
        Case{MailView::snoozed, 2}, Case{MailView::drafts, 4}, Case{MailView::junk, 5},
        Case{MailView::trash, 6}, Case{MailView::unread, std::nullopt},
        Case{MailView::sent, std::nullopt}, Case{MailView::archive, std::nullopt},
        Case{MailView::all, std::nullopt}}) {
    EXPECT_EQ(c.badgeFor(k.view), k.badge) << enumText(k.view).toStdString();
  }
}

TEST(Counts, DiagnosticTextUsesTheFieldNames) {
  const QString text = Counts::fromJson(countsJson()).toString();
  EXPECT_TRUE(
      text.startsWith(u"Counts(views: ViewCounts(inbox: UnreadCount(total: 120, unread: "
                      u"7), flagged: 3"_s))
      << text.toStdString();
  // The text says accountInboxUnread where the JSON says accounts, and lists the entries with a1
  // before a2.
  EXPECT_TRUE(text.contains(u", accountInboxUnread: {a1: 3, a2: 4}, tags: {t1: UnreadCount("_s));
}

}  // namespace
}  // namespace qp
