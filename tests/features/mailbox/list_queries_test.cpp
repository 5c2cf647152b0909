/*
 * Checks how a route, a search text and the account filter become the query a list shows. Routes
 * go through listQueryForLocation, and search texts through searchQueryFor, whose view follows
 * from the places searchLocations finds. effectiveListQuery then narrows the unified inbox to the
 * filtered accounts. The AccountFilter tests repeat that last step with live providers, where the
 * filter and the account list change separately.
 */
#include "features/mailbox/list_queries.h"

#include "core/providers/accounts_controller.h"
#include "mailbox_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

TEST(ListQueryForLocation, ListRoutesGiveTheirQueriesAndEverythingElseNone) {
  struct Case {
    QString location;
    std::optional<MessageQuery> query;
  };
  // An unknown view name falls back to the inbox, but an extra path segment gives no list at all.
  // An encoded slash stays inside the tag id, so a%2Fb becomes a/b. In a search a plus is a space:
  // +in%3Aspam+bills+ becomes "in:spam bills" once trimmed, and +++ is blank and gives no query.
  const QList<Case> cases{
      {u"/view/flagged"_s, MessageQuery{.view = MailView::flagged}},
      {u"/view/nonsense"_s, MessageQuery{.view = MailView::inbox}},
      {u"/view/trash"_s, MessageQuery{.view = MailView::trash}},
      {u"/tag/t1"_s, MessageQuery{.view = MailView::all, .tagId = u"t1"_s}},
      {u"/tag/a%2Fb"_s, MessageQuery{.view = MailView::all, .tagId = u"a/b"_s}},
      {u"/account/a1"_s, MessageQuery{.view = MailView::inbox, .accountIds = {u"a1"_s}}},
      {u"/search?q=invoice"_s, MessageQuery{.view = MailView::all, .q = u"invoice"_s}},
      {u"/search?q=+in%3Aspam+bills+"_s,
       MessageQuery{.view = MailView::junk, .q = u"in:spam bills"_s}},
      {u"/search"_s, std::nullopt},
      {u"/search?q=+++"_s, std::nullopt},
      {u"/message/m1"_s, std::nullopt},
      {u"/compose"_s, std::nullopt},
      {u"/settings/accounts/a1"_s, std::nullopt},
      {u"/login"_s, std::nullopt},
      {u"/view/inbox/extra"_s, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location.toStdString());
    EXPECT_EQ(listQueryForLocation(c.location), c.query);
  }
}

TEST(SearchQueryFor, InTermsChooseTheViewAndStayInTheText) {
  struct Case {
    QString text;
    MailView view;
    QSet<Location> places;
  };
  // Junk or trash sets the view only when it is the sole place named. Both bin and deleted mean
  // trash, so naming the two still leaves one place; trash with junk makes two and falls back to
  // all. A term starts after white space and runs to the next, unless quoted, so xin:trash and
  // "in:trash," name no place.
  const QList<Case> cases{
      {u"invoice"_s, MailView::all, {}},
      {u"in:spam"_s, MailView::junk, {Location::junk}},
      {u"IN:Trash"_s, MailView::trash, {Location::trash}},
      {u"in:\"trash\""_s, MailView::trash, {Location::trash}},
      {u"in:\" Trash \" x"_s, MailView::trash, {Location::trash}},
      {u"in:bin in:deleted"_s, MailView::trash, {Location::trash}},
      {u"in:trash in:junk"_s, MailView::all, {Location::trash, Location::junk}},
      {u"in:sent invoice"_s, MailView::all, {Location::sent}},
      {u"in:"_s, MailView::all, {}},
      {u"in:Recently deleted"_s, MailView::all, {}},
      {u"\"in:trash\""_s, MailView::all, {}},  // a phrase names no place
      {u"from:ann in:archive"_s, MailView::all, {Location::archive}},
      {u"in:\"junk"_s, MailView::junk, {Location::junk}},  // no closing quote
      {u"xin:trash"_s, MailView::all, {}},
      {u"in:trash,"_s, MailView::all, {}},
      // Any white space parts the terms, not only the ASCII kind.
      {u"in:inbox\u00A0in:spam"_s, MailView::all, {Location::inbox, Location::junk}},
      {u"in:trash\u3000invoice"_s, MailView::trash, {Location::trash}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(searchLocations(c.text), c.places);
    // The added spaces must not reach the query. The in: terms do stay in its text, as the
    // comparison with the whole trimmed text shows.
    const MessageQuery query = searchQueryFor(u"  "_s + c.text + u" "_s);
    EXPECT_EQ(query.view, c.view);
    EXPECT_EQ(query.q, c.text.trimmed());
    EXPECT_TRUE(query.accountIds.isEmpty());
    EXPECT_FALSE(query.tagId);
  }
}

TEST(EffectiveListQuery, NarrowsOnlyTheUnifiedInboxToAccountsStillKnown) {
  const MessageQuery inbox{.view = MailView::inbox};
  const QSet<QString> both{u"a1"_s, u"a2"_s};
  const QStringList filter{u"a1"_s, u"a2"_s};
  struct Case {
    const char* name;
    MessageQuery query;
    QStringList filter;
    // No value means the accounts have not been loaded, and the filter is then applied as it
    // stands. With a list, ids missing from it are dropped.
    std::optional<QStringList> known;
    MessageQuery expected;
  };
  // With a1 and a2 in the filter and only a1 known, the inbox narrows to a1. With only a3 known
  // nothing is left of the filter, and the result is the whole inbox, not an empty one. Queries
  // that already name an account, tag, other view or search text pass through unchanged.
  const QList<Case> cases{
      {"no filter", inbox, {}, QStringList{u"a1"_s}, inbox},
      {"both known", inbox, filter, QStringList{u"a1"_s, u"a2"_s, u"a3"_s}, inbox.copyWith(both)},
      {"one removed", inbox, filter, QStringList{u"a1"_s}, inbox.copyWith({u"a1"_s})},
      {"both removed", inbox, filter, QStringList{u"a3"_s}, inbox},
      {"accounts unknown", inbox, filter, std::nullopt, inbox.copyWith(both)},
      {"an account inbox", MessageQuery{.accountIds = {u"a3"_s}}, filter, std::nullopt,
       MessageQuery{.accountIds = {u"a3"_s}}},
      {"a tag", MessageQuery{.view = MailView::all, .tagId = u"t"_s}, filter, std::nullopt,
       MessageQuery{.view = MailView::all, .tagId = u"t"_s}},
      {"another view", MessageQuery{.view = MailView::flagged}, filter, std::nullopt,
       MessageQuery{.view = MailView::flagged}},
      {"a search", MessageQuery{.q = u"x"_s}, filter, std::nullopt, MessageQuery{.q = u"x"_s}},
      {"a blank search is the inbox", MessageQuery{.q = u"  "_s}, filter, std::nullopt,
       MessageQuery{.accountIds = both, .q = u"  "_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(effectiveListQuery(c.query, c.filter, c.known), c.expected);
  }
}

class AccountFilter : public MailboxFixture {};

// A holder that reads the effective inbox as the list screen will.
const state::Provider<MessageQuery> effectiveInbox{
    "effectiveInbox", [](state::Ref& ref) { return watchEffectiveQuery(ref, MessageQuery{}); }};

TEST_F(AccountFilter, TogglesInOrderAndNarrowsByTheLoadedAccounts) {
  server.store().accounts = Json::array({accountJson(u"a1"_s, 0), accountJson(u"a2"_s, 1)});
  startSignedIn();
  auto filter = scope().notifier(inboxAccountFilterProvider);
  // Toggling adds an id at the end or takes it out if present, so the filter keeps the order of
  // the clicks.
  filter->toggle(u"a2"_s);
  filter->toggle(u"gone"_s);
  filter->toggle(u"a1"_s);
  EXPECT_EQ(scope().read(inboxAccountFilterProvider), (QStringList{u"a2"_s, u"gone"_s, u"a1"_s}));
  filter->toggle(u"gone"_s);
  EXPECT_EQ(scope().read(inboxAccountFilterProvider), (QStringList{u"a2"_s, u"a1"_s}));
  // Puts the unknown id back, so the check below shows it being left out of the query while it is
  // still in the filter.
  filter->toggle(u"gone"_s);
  const MessageQuery inbox{.view = MailView::inbox};
  // Needed before the check: until the accounts are loaded, the unknown id would pass into the
  // query.
  loaded(accountsProvider);
  EXPECT_EQ(readEffectiveQuery(scope(), inbox), inbox.copyWith({u"a1"_s, u"a2"_s}));
  filter->clear();
  EXPECT_EQ(readEffectiveQuery(scope(), inbox), inbox);
}

TEST_F(AccountFilter, WatchersFollowTheFilterAndTheAccountList) {
  server.store().accounts = Json::array({accountJson(u"a1"_s, 0), accountJson(u"a2"_s, 1)});
  startSignedIn();
  keep(effectiveInbox);
  const MessageQuery inbox{.view = MailView::inbox};
  scope().notifier(inboxAccountFilterProvider)->toggle(u"a2"_s);
  EXPECT_EQ(scope().read(effectiveInbox), inbox.copyWith({u"a2"_s}));  // accounts still loading
  loaded(accountsProvider);
  // Changing the store alone tells the client nothing; the refresh brings the shorter account
  // list. The filter named only a2, so its watcher returns to the whole inbox.
  server.store().accounts = Json::array({accountJson(u"a1"_s, 0)});
  await(scope().notifier(accountsProvider)->refresh());
  EXPECT_EQ(scope().read(effectiveInbox), inbox);  // a2 has gone
}

}  // namespace
}  // namespace qp::test
