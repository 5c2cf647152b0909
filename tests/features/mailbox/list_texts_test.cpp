/*
 * Pins the exact English wording that the mailbox list, snooze labels and trash screens show, by
 * calling free functions with fixed inputs and comparing whole strings. Most tests walk a table of
 * cases whose rows carry both the input and the expected text, so a new rule is usually one new
 * row. The current time is passed in as an argument wherever text depends on it, which keeps the
 * results independent of the day the tests run. No state is shared between tests.
 */
#include "features/mailbox/list_texts.h"
#include "features/mailbox/mail_icons.h"
#include "features/mailbox/trash.h"
#include "platform/os/date_formatter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Precedence is search text first, then a tag with a known name, then the view. The trash row with
// a query and a tag name still reads "No results", and the query is trimmed, so " invoice " is
// quoted as "invoice".
TEST(EmptyListText, SearchThenTagThenTheViewDecides) {
  struct Case {
    const char* name;
    MessageQuery query;
    EmptyListOptions options;
    QString title;
    QString message;
  };
  // A default MessageQuery means the inbox. A tag id without a tagName falls through to the view's
  // text, so the user never sees a title with a blank name. In the inbox, accountLabel outranks
  // filtered: with both set the message names Work instead of "these accounts". An unset
  // trashRetentionDays reads as 30 days.
  const QList<Case> cases{
      {"search wins over the tag",
       MessageQuery{.view = MailView::trash, .q = u" invoice "_s},
       {.tagName = u"Work"_s},
       u"No results"_s,
       u"Nothing matches \u201cinvoice\u201d. Try fewer words or another operator."_s},
      {"tag",
       MessageQuery{.view = MailView::all, .tagId = u"t1"_s},
       {.tagName = u"Work"_s},
       u"Nothing tagged Work"_s,
       u"Tag messages from any account to collect them here."_s},
      {"tag not loaded",
       MessageQuery{.view = MailView::all, .tagId = u"t1"_s},
       {},
       u"No mail here yet"_s,
       u"All mail of your accounts collects here, except Spam and Recently deleted."_s},
      {"inbox",
       MessageQuery{},
       {},
       u"Inbox zero"_s,
       u"You\u2019re all caught up. Enjoy the quiet."_s},
      {"filtered inbox",
       MessageQuery{},
       {.filtered = true},
       u"Inbox zero"_s,
       u"Nothing new from these accounts. Enjoy the quiet."_s},
      {"account inbox",
       MessageQuery{},
       {.accountLabel = u"Work"_s, .filtered = true},
       u"Inbox zero"_s,
       u"Nothing new in Work. Enjoy the quiet."_s},
      {"trash, 7 days",
       MessageQuery{.view = MailView::trash},
       {.trashRetentionDays = 7},
       u"Nothing recently deleted"_s,
       u"Deleted mail stays here for 7 days, so you can restore it."_s},
      {"trash, 1 day",
       MessageQuery{.view = MailView::trash},
       {.trashRetentionDays = 1},
       u"Nothing recently deleted"_s,
       u"Deleted mail stays here for 1 day, so you can restore it."_s},
      {"trash, default",
       MessageQuery{.view = MailView::trash},
       {},
       u"Nothing recently deleted"_s,
       u"Deleted mail stays here for 30 days, so you can restore it."_s},
      {"snoozed",
       MessageQuery{.view = MailView::snoozed},
       {},
       u"Nothing snoozed"_s,
       u"Snoozed mail waits here and comes back to your inbox when it\u2019s time."_s},
      {"drafts",
       MessageQuery{.view = MailView::drafts},
       {},
       u"No drafts"_s,
       u"Messages you start and don\u2019t send yet are kept here."_s},
      {"junk",
       MessageQuery{.view = MailView::junk},
       {},
       u"No spam"_s,
       u"Mail marked as spam is moved to your provider\u2019s spam folder."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EmptyListText text = emptyListText(c.query, c.options);
    EXPECT_EQ(text.title, c.title);
    EXPECT_EQ(text.message, c.message);
    // Only the presence of an icon is checked, so a different icon can be chosen per view without
    // touching this table.
    EXPECT_NE(text.icon, ui::Icon::None);
  }
}

// A name of only spaces counts as missing and the address stands in for it. The suffix counts
// recipients after the first two: five recipients give "Ann, Bob +3".
TEST(FormatRecipients, NamesTrimmedAddressesForBlankNamesAndACountBeyondTwo) {
  // The optional name lets a row tell an absent name (nullopt or {}) from a blank one; both must
  // fall back to the address.
  const auto a = [](std::optional<QString> name, const char* email) {
    return Address{std::move(name), QString::fromLatin1(email)};
  };
  struct Case {
    QList<Address> to;
    QString text;
  };
  const QList<Case> cases{
      {{}, u"(no recipients)"_s},
      {{a(u"  Ann "_s, "ann@x.org")}, u"Ann"_s},
      {{a(u"  "_s, "ann@x.org"), a(std::nullopt, "bob@x.org")}, u"ann@x.org, bob@x.org"_s},
      {{a(u"Ann"_s, "a"), a(u"Bob"_s, "b"), a(u"Cy"_s, "c")}, u"Ann, Bob +1"_s},
      {{a(u"Ann"_s, "a"), a(u"Bob"_s, "b"), a(u"Cy"_s, "c"), a({}, "d"), a({}, "e")},
       u"Ann, Bob +3"_s},
  };
  for (const Case& c : cases) EXPECT_EQ(formatRecipients(c.to), c.text);
}

class SnoozeTime : public ::testing::TestWithParam<const char*> {};

// Day words follow calendar dates, not elapsed hours. With now at 23:59 on Monday, 00:01 is two
// minutes away yet reads "Tomorrow". Four days ahead gives a weekday, ten days gives month and
// day, and another year adds the year. Yesterday gets month and day too, since weekday names are
// for upcoming days. "Today" and "Tomorrow" stay English in both locales.
TEST_P(SnoozeTime, CountsCalendarDaysAndNamesThemInTheLocale) {
  const QString locale = QString::fromLatin1(GetParam());
  const QDateTime now(QDate(2026, 3, 2), QTime(23, 59));  // a Monday, late
  const auto text = [&](const QDateTime& t, bool h24 = false) {
    return formatSnoozeTime(Timestamp::fromDateTime(t), locale, Timestamp::fromDateTime(now), h24);
  };
  // Expected date parts come from the platform formatter itself, so the test checks which skeleton
  // is picked and how parts are joined, without depending on the locale data of the machine.
  const auto f = [&](const QDateTime& t, const char16_t* skeleton) {
    return os::DateFormatter::format(t, QStringView(skeleton), locale);
  };
  const QDateTime laterToday(QDate(2026, 3, 2), QTime(23, 59, 30));
  const QDateTime justAfterMidnight(QDate(2026, 3, 3), QTime(0, 1));
  const QDateTime friday(QDate(2026, 3, 6), QTime(8, 0));
  const QDateTime tenDays(QDate(2026, 3, 12), QTime(8, 0));
  const QDateTime nextYear(QDate(2027, 1, 5), QTime(8, 0));
  const QDateTime yesterday(QDate(2026, 3, 1), QTime(9, 0));
  EXPECT_EQ(text(laterToday), u"Today, "_s + f(laterToday, u"jm"));
  EXPECT_EQ(text(justAfterMidnight), u"Tomorrow, "_s + f(justAfterMidnight, u"jm"));
  // The 24-hour flag swaps the time skeleton from jm to Hm and leaves the day part alone.
  EXPECT_EQ(text(justAfterMidnight, true), u"Tomorrow, "_s + f(justAfterMidnight, u"Hm"));
  EXPECT_EQ(text(friday), f(friday, u"E") + u", "_s + f(friday, u"jm"));
  EXPECT_EQ(text(tenDays), f(tenDays, u"MMMd") + u", "_s + f(tenDays, u"jm"));
  EXPECT_EQ(text(nextYear), f(nextYear, u"yMMMd") + u", "_s + f(nextYear, u"jm"));
  EXPECT_EQ(text(yesterday), f(yesterday, u"MMMd") + u", "_s + f(yesterday, u"jm"));
}

INSTANTIATE_TEST_SUITE_P(Languages, SnoozeTime, ::testing::Values("en", "de"));

// Complements the parameterized test with a literal result, because comparing against the
// formatter alone would not show what the user reads. The gap before AM is U+202F, a narrow
// no-break space, so a plain space would fail.
TEST(SnoozeTime, ReadsAsTheUserExpectsInUsEnglish) {
  const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
  const QDateTime friday(QDate(2026, 3, 6), QTime(8, 0));
  const QString text = formatSnoozeTime(Timestamp::fromDateTime(friday), u"en"_s,
                                        Timestamp::fromDateTime(now), false);
  EXPECT_EQ(text, u"Fri, 8:00\u202fAM"_s);
}

// Amounts round down to the largest whole unit: 25 hours is "1 day", and 24 hours minus a minute
// is "23 hours". Urgency starts just below 24 hours, so exactly 24 hours is not urgent. Under a
// minute, or already past, reads "soon". Without a purge time there is no countdown and no
// urgency.
TEST(TrashTexts, CountdownAndUrgency) {
  const Timestamp now = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
  const auto in = [&](qint64 secs) { return std::optional(now.addSecs(secs)); };
  struct Case {
    std::optional<Timestamp> purgeAt;
    QString text;
    bool urgent;
  };
  const QList<Case> cases{
      {std::nullopt, u"In the provider's trash \u00b7 not deleted automatically"_s, false},
      {in(25 * 3600), u"Deleted forever in 1 day"_s, false},
      {in(24 * 3600), u"Deleted forever in 1 day"_s, false},
      {in(24 * 3600 - 60), u"Deleted forever in 23 hours"_s, true},
      {in(3600), u"Deleted forever in 1 hour"_s, true},
      {in(12 * 60), u"Deleted forever in 12 minutes"_s, true},
      {in(30), u"Deleted forever soon"_s, true},
      {in(-60), u"Deleted forever soon"_s, true},
      {in(3 * 24 * 3600 + 5), u"Deleted forever in 3 days"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(trashCountdown(c.purgeAt, now), c.text);
    EXPECT_EQ(isPurgeUrgent(c.purgeAt, now), c.urgent);
  }
}

TEST(TrashTexts, BannerDialogAndResult) {
  EXPECT_EQ(
      trashBannerText(30),
      u"Deleted mail is kept for 30 days (Settings), then permanently deleted from your provider."_s);
  // The full sentence is compared above, so these two check only the singular and plural of the
  // day count; zero takes the plural.
  EXPECT_TRUE(trashBannerText(1).startsWith(u"Deleted mail is kept for 1 day ("_s));
  EXPECT_TRUE(trashBannerText(0).startsWith(u"Deleted mail is kept for 0 days ("_s));
  const QString tail = u" permanently deleted from your providers. This can\u2019t be undone."_s;
  EXPECT_EQ(emptyTrashMessage(1), u"The message here is"_s + tail);
  EXPECT_EQ(emptyTrashMessage(5), u"All 5 messages here are"_s + tail);
  // A count of zero is treated like an unknown count: the dialog drops the number instead of
  // saying "All 0 messages". The result text below does print zero, as it reports what was
  // deleted.
  EXPECT_EQ(emptyTrashMessage(0), u"All messages here are"_s + tail);
  EXPECT_EQ(emptyTrashMessage(std::nullopt), u"All messages here are"_s + tail);
  EXPECT_EQ(emptiedTrashText(0), u"0 messages deleted forever"_s);
  EXPECT_EQ(emptiedTrashText(1), u"1 message deleted forever"_s);
  EXPECT_EQ(emptiedTrashText(12), u"12 messages deleted forever"_s);
}

}  // namespace
}  // namespace qp::test
