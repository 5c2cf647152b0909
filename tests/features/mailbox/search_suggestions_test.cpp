// The operator chips offered for what is typed, quoting and the date form.
#include "features/mailbox/list_queries.h"
#include "features/mailbox/search_suggestions.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Feeds typed search text to searchSuggestions with fixed accounts and tags and compares the whole
// returned list, so order counts as much as content. An expected suggestion pairs a chip label
// with the full text after choosing it, which keeps the words typed earlier. Most inputs sit in
// one parameter table; separate tests cover empty account and tag lists and the printed form. One
// test passes a chosen text on to searchQueryFor, tying what the chips write to what the list
// query reads. The last two check the quoting of values by searchTerm and the zero padding of
// searchDate.
Account account(const QString& label) {
  Account a;
  a.id = label.toLower();
  a.label = label;
  return a;
}

Tag tag(const QString& name) {
  Tag t;
  t.id = name.toLower();
  t.name = name;
  return t;
}

// The table relies on this order and spelling: Work comes before Home in the expected chips, so
// sorting by name would fail. "Family trip" holds a blank and so needs quotes, while "work" and
// "Work" differ in case, which shows whether a value came from the tags or the accounts.
const QList<Account> kAccounts{account(u"Work"_s), account(u"Home"_s)};
const QList<Tag> kTags{tag(u"work"_s), tag(u"Family trip"_s), tag(u"Receipts"_s)};

// A finished term sets the flag to true. The caller supplies the closing blank in the text, which
// lets the next word start at once.
SearchSuggestion done(const QString& label, const QString& text) {
  return {label, text, true, std::nullopt};
}
// A bare key sets the flag to false, and its text stops at the colon so the value can follow
// directly. The date cases build SearchSuggestion by hand because they also fill the last field.
SearchSuggestion typeOn(const QString& label, const QString& text) {
  return {label, text, false, std::nullopt};
}

// The name becomes part of the GoogleTest name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct Case {
  const char* name;
  QString text;
  QList<SearchSuggestion> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the typed text.
void PrintTo(const Case& c, std::ostream* out) {
  *out << '"' << c.text.toStdString() << '"';
}

class Suggestions : public testing::TestWithParam<Case> {};

TEST_P(Suggestions, CompleteTheWordBeingTyped) {
  const Case& c = GetParam();
  EXPECT_EQ(searchSuggestions(c.text, kAccounts, kTags), c.expected);
}

// Only the last word is completed: "invoice has" becomes "invoice has:attachment ". A blank ends a
// word unless a quote is open, so the unfinished "family t" still counts as one tag value, whereas
// a tab never separates and "x\tf" offers nothing. Keys match in any case and come back in lower
// case. "is:read" appears once "is:" is typed, but not for a lone "i", and a term typed in full
// offers nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, Suggestions,
    testing::Values(
        Case{"emptyOffersEveryKey",
             u""_s,
             {typeOn(u"from:"_s, u"from:"_s), typeOn(u"to:"_s, u"to:"_s),
              typeOn(u"subject:"_s, u"subject:"_s),
              done(u"has:attachment"_s, u"has:attachment "_s),
              done(u"is:unread"_s, u"is:unread "_s), done(u"is:flagged"_s, u"is:flagged "_s),
              done(u"is:pinned"_s, u"is:pinned "_s), typeOn(u"tag:"_s, u"tag:"_s),
              typeOn(u"account:"_s, u"account:"_s), typeOn(u"in:"_s, u"in:"_s),
              typeOn(u"before:"_s, u"before:"_s), typeOn(u"after:"_s, u"after:"_s)}},
        Case{"i",
             u"i"_s,
             {done(u"is:unread"_s, u"is:unread "_s), done(u"is:flagged"_s, u"is:flagged "_s),
              done(u"is:pinned"_s, u"is:pinned "_s), typeOn(u"in:"_s, u"in:"_s)}},
        Case{"isValues",
             u"is:"_s,
             {done(u"is:unread"_s, u"is:unread "_s), done(u"is:read"_s, u"is:read "_s),
              done(u"is:flagged"_s, u"is:flagged "_s), done(u"is:pinned"_s, u"is:pinned "_s)}},
        Case{"typedInFullOffersNothing", u"is:unread"_s, {}},
        Case{"fromOffersNothing", u"from:"_s, {}},
        Case{"hasKeyAfterOtherWords",
             u"invoice has"_s,
             {done(u"has:attachment"_s, u"invoice has:attachment "_s)}},
        Case{"keyInAnyCase", u"HAS:att"_s, {done(u"has:attachment"_s, u"has:attachment "_s)}},
        Case{"inNeverOffersJunkOrBin",
             u"in:s"_s,
             {done(u"in:sent"_s, u"in:sent "_s), done(u"in:spam"_s, u"in:spam "_s)}},
        Case{"afterASender",
             u"from:ada in:t"_s,
             {done(u"in:trash"_s, u"from:ada in:trash "_s)}},
        Case{"afterASenderEveryPlace",
             u"from:ada in:"_s,
             {done(u"in:inbox"_s, u"from:ada in:inbox "_s),
              done(u"in:archive"_s, u"from:ada in:archive "_s),
              done(u"in:sent"_s, u"from:ada in:sent "_s),
              done(u"in:drafts"_s, u"from:ada in:drafts "_s),
              done(u"in:spam"_s, u"from:ada in:spam "_s),
              done(u"in:trash"_s, u"from:ada in:trash "_s)}},
        Case{"placeTypedInFull", u"from:ada in:trash"_s, {}},
        Case{"senderValueOffersNothing", u"in:trash from:ad"_s, {}},
        Case{"nextWordAfterABlank",
             u"from:ada f"_s,
             {typeOn(u"from:"_s, u"from:ada from:"_s)}},
        Case{"datePicker",
             u"before:"_s,
             {SearchSuggestion{u"Pick a date\u2026"_s, u"before:"_s, false, u"before"_s}}},
        Case{"datePickerLowerCasesItsKey",
             u"old After:"_s,
             {SearchSuggestion{u"Pick a date\u2026"_s, u"old after:"_s, false, u"after"_s}}},
        Case{"typedDateOffersNothing", u"before:2"_s, {}},
        Case{"openQuoteKeepsTheWholeTerm", u"subject:\"big news"_s, {}},
        Case{"tagsQuotedWhenNeeded",
             u"tag:fa"_s,
             {done(u"tag:\"Family trip\""_s, u"tag:\"Family trip\" "_s)}},
        Case{"tagInsideAnOpenQuote",
             u"urgent tag:\"family t"_s,
             {done(u"tag:\"Family trip\""_s, u"urgent tag:\"Family trip\" "_s)}},
        Case{"tagKeyLowerCased",
             u"Tag:wo"_s,
             {done(u"tag:work"_s, u"tag:work "_s)}},
        Case{"accountLabels",
             u"account:"_s,
             {done(u"account:Work"_s, u"account:Work "_s),
              done(u"account:Home"_s, u"account:Home "_s)}},
        Case{"unknownKey", u"label:x"_s, {}},
        Case{"onlyTheBlankSeparates",
             u"x\tf"_s,
             {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Suggestions, EmptyListsOfAccountsAndTagsOfferNoValues) {
  EXPECT_TRUE(searchSuggestions(u"tag:"_s, {}, {}).isEmpty());
  EXPECT_TRUE(searchSuggestions(u"account:"_s, {}, {}).isEmpty());
}

TEST(Suggestions, ChosenPlaceListsThatFolder) {
  // What the chip writes is what the list query reads: the trash, searched for the sender.
  const auto chosen = searchSuggestions(u"from:ada in:tr"_s, kAccounts, kTags);
  // Must stop the test on failure, since chosen[0] below needs an element.
  ASSERT_EQ(chosen.size(), 1);
  const MessageQuery query = searchQueryFor(chosen[0].text);
  EXPECT_EQ(query.view, MailView::trash);
  // The place stays in the query text as well as setting the view, and the closing blank of the
  // chip is gone.
  EXPECT_EQ(query.q, u"from:ada in:trash"_s);
}

// The text is printed in quotes, which makes its closing blank visible.
TEST(Suggestions, DiagnosticText) {
  EXPECT_EQ(done(u"is:unread"_s, u"is:unread "_s).toString(),
            u"SearchSuggestion(is:unread \u2192 \"is:unread \")"_s);
}

struct TermCase {
  QString key;
  QString value;
  QString expected;
};

// Inner quotes are dropped, not escaped: say "hi" becomes "say hi" inside one outer pair. A quote
// alone is enough to cause quoting, as a"b shows, and so is a tab.
TEST(SearchTerm, QuotesValuesWithBlanksOrQuotes) {
  for (const TermCase& c : {TermCase{u"tag"_s, u"work"_s, u"tag:work"_s},
                            TermCase{u"tag"_s, u"Family trip"_s, u"tag:\"Family trip\""_s},
                            TermCase{u"account"_s, u"Tab\there"_s, u"account:\"Tab\there\""_s},
                            TermCase{u"tag"_s, u"say \"hi\""_s, u"tag:\"say hi\""_s},
                            TermCase{u"tag"_s, u"a\"b"_s, u"tag:\"ab\""_s}}) {
    EXPECT_EQ(searchTerm(c.key, c.value), c.expected) << c.value.toStdString();
  }
}

// Year 987 becomes 0987, keeping four digits for the year and two each for month and day.
TEST(SearchDate, PadsYearMonthAndDay) {
  EXPECT_EQ(searchDate(QDate(2024, 3, 9)), u"2024-03-09"_s);
  EXPECT_EQ(searchDate(QDate(987, 12, 31)), u"0987-12-31"_s);
}

}  // namespace
}  // namespace qp
