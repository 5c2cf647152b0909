// The fake server (and so the development server) answers a search the way a user reads it:
// every operator the client's suggestions write, quoted values, dates in the search's time zone,
// plain words over sender, subject and text, all terms required.

#include "api_fixture.h"

#include "sample_server.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// One search text and the ids it must find. A text that finds nothing has an empty list, which is
// checked like any other.
struct SearchCase {
  const char* name;
  QString text;
  QStringList found;  // ids, any order
  // The view limits the search as well as the text does. This default leaves out trash and junk,
  // so cases about those places name their own view.
  MailView view = MailView::all;
  // Without a zone the client gets no time zone function, and the expected days are those of UTC.
  std::optional<QString> zone = std::nullopt;
};

void PrintTo(const SearchCase& c, std::ostream* out) {
  *out << c.text.toStdString();
}

class SearchOperators : public ApiFixture, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void SetUp() override {
    // The fixture's own set-up goes first, because the lines after it replace parts of the store
    // that it leaves behind.
    ApiFixture::SetUp();
    FakeStore& store = server.store();
    store.accounts =
        Json::array({{{"id", "acc_home"}, {"label", "Home"}, {"email", "ada@home.example"}},
                     {{"id", "acc_work"}, {"label", "Work"}, {"email", "ada@work.example"}}});
    store.tags = Json::array(
        {{{"id", "tag_bills"}, {"name", "Bills"}}, {{"id", "tag_trip"}, {"name", "Family trip"}}});
    // Ada and Grace each appear both as a sender and as a recipient, which is how a search that
    // mixes up from: and to: gets caught.
    const Json ada = {{"name", "Ada Lovelace"}, {"email", "ada@home.example"}};
    const Json grace = {{"name", "Grace Hopper"}, {"email", "grace@navy.example"}};
    const Json edsger = {{"name", "Edsger Dijkstra"}, {"email", "ewd@tue.example"}};
    // Each message states only the fields its cases need and leaves the rest to messageJson(). No
    // isRead is given for the unread ones, for example.
    const auto add = [&](const char* id, Json fields) {
      store.messages.push_back(FakeStore::messageJson(QString::fromLatin1(id), fields));
    };
    // The time 23:30 UTC on 8 March is already 08:30 on 9 March in Tokyo. The case on days in a
    // time zone depends on this.
    add("grace", {{"accountId", "acc_home"},
                  {"from", grace},
                  {"to", Json::array({ada})},
                  {"subject", "Compiler notes"},
                  {"snippet", "Found it"},
                  {"bodyText", "The first bug was a moth in relay 70: https://example.org/moth"},
                  {"date", "2024-03-08T23:30:00.000Z"},
                  {"hasAttachments", true},
                  {"tagIds", Json::array({"tag_bills"})}});
    // Alan appears only as a copy recipient: to:alan must find this message, while the plain word
    // bletchley must not, as plain words skip the recipients.
    add("edsger",
        {{"accountId", "acc_work"},
         {"from", edsger},
         {"to", Json::array({ada})},
         {"cc", Json::array({{{"name", "Alan Turing"}, {"email", "alan@bletchley.example"}}})},
         {"subject", "Go To Statement Considered Harmful"},
         {"snippet", "A letter to the editor"},
         {"bodyText", "For a number of years I have been familiar with the observation."},
         {"date", "2024-03-09T10:00:00.000Z"},
         {"location", "archive"},
         {"isRead", true},
         {"isFlagged", true},
         {"tagIds", Json::array({"tag_trip"})}});
    // Shares the words "compiler" and "moth" with the message it answers but is already read, so
    // "moth is:unread" must leave it out.
    add("reply", {{"accountId", "acc_home"},
                  {"from", ada},
                  {"to", Json::array({grace})},
                  {"subject", "Re: Compiler notes"},
                  {"snippet", "Keep the moth"},
                  {"bodyText", "Keep the moth for the log book."},
                  {"date", "2024-03-10T08:00:00.000Z"},
                  {"location", "sent"},
                  {"isRead", true},
                  {"isPinned", true}});
    // Also from Edsger, but in the trash: from:edsger in the view of all mail has to pass it over.
    add("deleted", {{"accountId", "acc_work"},
                    {"from", edsger},
                    {"subject", "Old notes"},
                    {"date", "2024-02-01T12:00:00.000Z"},
                    {"location", "trash"}});
    add("prize", {{"accountId", "acc_work"},
                  {"from", {{"name", "Prize desk"}, {"email", "winner@lottery.example"}}},
                  {"subject", "You won!"},
                  {"date", "2024-03-01T12:00:00.000Z"},
                  {"location", "junk"}});
  }

  // Runs one search through the real client and returns the ids in sorted order, since the order
  // of the results is not what these tests are about.
  QStringList search(const QString& text, MailView view, std::optional<QString> zone) {
    HttpApiOptions options;
    // The option is a function that returns a future, so the fixed zone is wrapped in one that is
    // already complete.
    if (zone) options.timeZone = [zone] { return ready(zone); };
    const auto api = client(QString::fromLatin1(kToken), std::move(options));
    MessageQuery query;
    query.view = view;
    query.q = text;
    QStringList ids;
    const auto page = await(api->listMessages(query, 50));
    for (const MessageSummary& m : page.items) ids.append(m.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_P(SearchOperators, FindWhatTheTextAsks) {
  const SearchCase& c = GetParam();
  // The parameter is const and shared, so a copy is sorted to match the order search() returns.
  QStringList expected = c.found;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(search(c.text, c.view, c.zone), expected);
}

// Days run from midnight in the search's zone: after: includes the named day, before: excludes it.
// From 9 to 10 March only the message of 9 March 10:00 fits in UTC; in Tokyo, nine hours ahead,
// the one sent on 8 March at 23:30 joins it. A value an operator cannot read, such as before:2024
// or is:snoozed, finds nothing and is not ignored. A text with a colon but no known key, such as a
// link or "Re:", is searched as a plain word.
INSTANTIATE_TEST_SUITE_P(
    FakeServer, SearchOperators,
    ::testing::Values(
        SearchCase{"FromByName", u"from:edsger"_s, {u"edsger"_s}},
        SearchCase{"FromByAddress", u"from:ewd"_s, {u"edsger"_s}},
        SearchCase{"FromIgnoresCase", u"FROM:GRACE"_s, {u"grace"_s}},
        SearchCase{"FromIsTheSenderOnly", u"from:navy"_s, {u"grace"_s}},
        SearchCase{"ToTakesTheRecipients", u"to:grace"_s, {u"reply"_s}},
        SearchCase{"ToTakesCopies", u"to:alan"_s, {u"edsger"_s}},
        SearchCase{"Subject", u"subject:compiler"_s, {u"grace"_s, u"reply"_s}},
        SearchCase{"SubjectQuoted", u"subject:\"statement considered\""_s, {u"edsger"_s}},
        SearchCase{"SubjectQuoteLeftOpen", u"subject:\"considered harm"_s, {u"edsger"_s}},
        SearchCase{"HasAttachment", u"has:attachment"_s, {u"grace"_s}},
        SearchCase{"IsUnread", u"is:unread"_s, {u"grace"_s}},
        SearchCase{"IsRead", u"is:read"_s, {u"edsger"_s, u"reply"_s}},
        SearchCase{"IsFlagged", u"is:flagged"_s, {u"edsger"_s}},
        SearchCase{"IsPinned", u"Is:Pinned"_s, {u"reply"_s}},
        SearchCase{"IsUnknownFindsNothing", u"is:snoozed"_s, {}},
        SearchCase{"TagByName", u"tag:bills"_s, {u"grace"_s}},
        SearchCase{"TagQuotedName", u"tag:\"Family trip\""_s, {u"edsger"_s}},
        SearchCase{"TagTakesTheWholeName", u"tag:family"_s, {}},
        SearchCase{"AccountByLabel", u"account:work"_s, {u"edsger"_s}},
        SearchCase{"AccountByAddress", u"account:ada@home.example"_s, {u"grace"_s, u"reply"_s}},
        SearchCase{"InSent", u"in:sent"_s, {u"reply"_s}},
        SearchCase{"InTrash", u"in:trash edsger"_s, {u"deleted"_s}, MailView::trash},
        SearchCase{"InSpam", u"in:spam"_s, {u"prize"_s}, MailView::junk},
        SearchCase{"InTwoPlacesFindsNothing", u"in:sent in:archive"_s, {}},
        SearchCase{"Before", u"before:2024-03-09"_s, {u"grace"_s}},
        SearchCase{"AfterTakesInTheDay", u"after:2024-03-09"_s, {u"edsger"_s, u"reply"_s}},
        SearchCase{"OneDay", u"after:2024-03-09 before:2024-03-10"_s, {u"edsger"_s}},
        SearchCase{"DayOfTheTimeZone",
                   u"after:2024-03-09 before:2024-03-10"_s,
                   {u"grace"_s, u"edsger"_s},
                   MailView::all,
                   u"Asia/Tokyo"_s},
        SearchCase{"UnreadableDateFindsNothing", u"before:2024"_s, {}},
        SearchCase{"WordInTheSender", u"dijkstra"_s, {u"edsger"_s}},
        SearchCase{"WordInTheSubject", u"HARMFUL"_s, {u"edsger"_s}},
        SearchCase{"WordInTheText", u"relay"_s, {u"grace"_s}},
        SearchCase{"WordNotInTheRecipients", u"bletchley"_s, {}},
        SearchCase{"Phrase", u"\"first bug\""_s, {u"grace"_s}},
        SearchCase{"PhraseKeepsItsOrder", u"\"bug first\""_s, {}},
        SearchCase{"EveryTermRequired", u"moth is:unread"_s, {u"grace"_s}},
        SearchCase{"EveryTermRequiredNone", u"from:edsger moth"_s, {}},
        SearchCase{"UnknownKeyIsAWord", u"https://example.org/moth"_s, {u"grace"_s}},
        SearchCase{"ColonAtTheEndIsAWord", u"Re: compiler"_s, {u"reply"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the issue saw: operators on the development server's own mail.
TEST(DevelopmentServerSearch, OperatorsFindTheSampleMail) {
  SampleServer sample;
  const auto api = sample.signIn();
  ASSERT_TRUE(api);
  // One text for each kind of trouble: a sender by name and by address, two operators together,
  // and a quoted account label with a space in it.
  for (const QString& text : {u"from:edsger"_s, u"from:ewd"_s, u"tag:bills is:unread"_s,
                              u"account:\"Chess club\" has:attachment"_s}) {
    SCOPED_TRACE(text.toStdString());
    const auto page = await(api->listMessages({.view = MailView::all, .q = text}, 50));
    // Asks only for some result, so the sample mail can grow or change without breaking the test.
    EXPECT_FALSE(page.items.isEmpty());
  }
}

}  // namespace
}  // namespace qp::test
