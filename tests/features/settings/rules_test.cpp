/*
 * Tests for mail rules, from the wording and pattern checks up to the list and editor pages run
 * against a fake server. The first part calls plain functions with fixed input and compares the
 * text they return. The rest share a fixture that seeds the server's store, opens a page or just
 * the rule holder, acts through clicks and key strokes, and then compares three places: what the
 * page shows, what the holder has, and which requests the server received. Rules have to be in the
 * store before the holder loads, since it fetches them by GET and the tests count requests. Where
 * a state between request and answer matters, the answer is held behind a gate and released later.
 */
#include "settings_fixture.h"

#include "core/providers/accounts_controller.h"
#include "core/providers/tags_controller.h"
#include "features/settings/rule_editor.h"
#include "features/settings/rules_controller.h"
#include "features/settings/rules_screen.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "core/widgets/components.h"
#include "core/widgets/form_field.h"
#include "test_server.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Builds a rule as the server stores it, with one condition (from contains "bank") and two actions
// (tag t1, mark read). Tests change single keys of the returned value for their special cases.
// createdAt matters where two rules share a sortOrder, because age then decides their place.
Json ruleJson(const char* id, const char* name, int sortOrder, const char* createdAt = "2024-01-01T00:00:00.000Z") {
  return {{"id", id},
          {"name", name},
          {"enabled", true},
          {"accountId", nullptr},
          {"match", "all"},
          {"conditions", Json::array({{{"field", "from"}, {"op", "contains"}, {"value", "bank"}}})},
          {"actions", {{"addTagIds", Json::array({"t1"})}, {"markRead", true}, {"flag", false},
                       {"pin", false}, {"archive", false}}},
          {"sortOrder", sortOrder},
          {"createdAt", createdAt}};
}

// Seeds two tags and one account ahead of each test. A test adds its rules to the store first and
// calls loadHolder() or openList() afterwards. The helpers that assert return void, as gtest's
// ASSERT macros demand, and a failure there leaves the helper but not the calling test.
class RulesTest : public SettingsFixture {
 public:
  void SetUp() override {
    SettingsFixture::SetUp();
    // ruleJson() refers to t1, and the picking test relies on Invoices (t1) standing before Bank
    // (t2).
    server.store().tags.push_back(tagJson(u"t1"_s, u"Invoices"_s, 0));
    server.store().tags.push_back(tagJson(u"t2"_s, u"Bank"_s, 1));
    server.store().accounts.push_back(accountJson(u"a1"_s, 0, u"Work"_s));
  }
  RulesController& rules() { return *scope().notifier(rulesProvider); }
  // Gives an empty list both when the holder has no value yet and when it holds no rules. A test
  // that has to tell these apart also asks hasValue(), and one that indexes the result must first
  // know that a rule is there.
  QList<Rule> held() {
    const auto value = scope().read(rulesProvider);
    return value.current() ? *value.current() : QList<Rule>{};
  }
  QStringList heldIds() {
    QStringList ids;
    for (const Rule& r : held()) ids << r.id;
    return ids;
  }
  // Loads the rules without opening a page, for tests of the holder alone. It returns once the
  // first list has arrived, so later request counts already include that one GET.
  void loadHolder() {
    makeScope();
    signIn();
    keep(rulesProvider);
    ASSERT_TRUE(spinUntil([&] { return scope().read(rulesProvider).hasValue(); }));
  }
  // Null when the page on top is not the rule editor, which the tests use to see whether a save or
  // delete has left it. list() answers the same way for the list page.
  RuleEditorScreen* editor() { return pageAs<RuleEditorScreen>(); }
  RulesScreen* list() { return pageAs<RulesScreen>(); }
  void openList() {
    start(u"/settings/rules"_s);
    ASSERT_TRUE(spinUntil([&] { return scope().read(rulesProvider).hasValue(); }));
    settle();
  }
  // The empty list offers "Create a rule" where a filled one offers "New rule", so the label to
  // click depends on the server's store.
  void openNewRule() {
    openList();
    clickText(server.store().rules.empty() ? u"Create a rule"_s : u"New rule"_s);
    settle();
    ASSERT_NE(editor(), nullptr);
  }
  // The row must exist: the index is not checked. The edit belongs to its row, so after a removal
  // index 0 can mean what was row 1 before.
  QLineEdit* conditionEdit(int row) {
    return editor()->conditionRows()[row]->textField()->edit();
  }
  QString messages() { return textsOf(editor()); }
  // Parses the body of the latest matching request and gives an empty Json when none was sent.
  // Earlier requests to the same path are ignored, so tests that care about their number check
  // requestsTo() as well.
  Json lastBody(const char* method, const char* pattern) {
    const auto requests = server.requestsTo(method, QString::fromLatin1(pattern));
    return requests.isEmpty() ? Json() : Json::parse(requests.last().body.toStdString());
  }
  // Checks the tags by name in the open picker and applies.
  void pickTags(const QStringList& names) {
    // Clicks the names in the order given, and that order ends up in the rule's addTagIds. The
    // editor must be on top with no dialog open, since exactly one dialog is expected after the
    // click.
    click(child<QPushButton>(u"chooseTagsButton"_s));
    ASSERT_EQ(dialogCount(), 1);
    for (const QString& name : names) {
      // Reset for each name, so a tag missing from the picker fails the assertion below instead of
      // clicking the previous row a second time. Hidden buttons are passed over.
      QAbstractButton* row = nullptr;
      for (auto* b : dialogPanel()->findChildren<QAbstractButton*>())
        if (b->text() == name && b->isVisible()) row = b;
      ASSERT_NE(row, nullptr) << name.toStdString();
      click(row);
    }
    click(dialogPanel()->findChild<QPushButton*>(u"qpTagApply"_s));
    settle();
  }
};

TEST(RuleTexts, ConditionsAndActions) {
  Rule rule;
  rule.match = RuleMatch::all;
  rule.conditions = {{RuleField::from, RuleOp::contains, u"bank"_s},
                     {RuleField::subject, RuleOp::equals, u"Statement"_s}};
  // The equals operator reads as "is", and RuleMatch::all joins the conditions with "and".
  EXPECT_EQ(describeConditions(rule), u"from contains \u201cbank\u201d and subject is \u201cStatement\u201d");
  rule.match = RuleMatch::any;
  EXPECT_TRUE(describeConditions(rule).contains(u" or "));
  // Values the client does not know still give a readable sentence: the match reads as all, the
  // field as "anywhere" and the operator as "contains". The second condition shows that known
  // neighbours keep their own words.
  rule.match = RuleMatch::unknown;
  rule.conditions = {{RuleField::unknown, RuleOp::unknown, u"x"_s}, {RuleField::cc, RuleOp::matchesRegex, u"y"_s}};
  EXPECT_EQ(describeConditions(rule), u"anywhere contains \u201cx\u201d and cc matches regex \u201cy\u201d");

  const QList<Tag> tags{Tag{.id = u"t1"_s, .name = u"Invoices"_s}, Tag{.id = u"t2"_s, .name = u"Bank"_s}};
  struct Case {
    RuleActions actions;
    QString text;
  };
  // The parts come in a fixed order (tags, mark read, flag, pin, archive as far as the cases
  // combine them) and just the first word is capitalised: "Mark read" alone, but "Tag Invoices,
  // Bank, mark read, archive" after tags. A tag id without a tag in the list is dropped, and if
  // nothing else remains the text is "No actions", as for "gone".
  const Case cases[] = {
      {RuleActions{}, u"No actions"_s},
      {RuleActions{.addTagIds = {u"t1"_s, u"t2"_s}, .markRead = true, .archive = true},
       u"Tag Invoices, Bank, mark read, archive"_s},
      {RuleActions{.addTagIds = {u"gone"_s}}, u"No actions"_s},
      {RuleActions{.addTagIds = {u"t2"_s}}, u"Tag Bank"_s},
      {RuleActions{.markRead = true}, u"Mark read"_s},
      {RuleActions{.flag = true, .pin = true}, u"Flag, pin"_s},
  };
  for (const Case& c : cases) EXPECT_EQ(describeActions(c.actions, tags), c.text);
}

TEST(RuleTexts, ConditionTextChecks) {
  // White space alone counts as no text. The last check pairs with the one on "(": the same
  // character is refused as a regular expression and accepted as plain text, so the syntax check
  // has to depend on the operator.
  EXPECT_EQ(checkConditionText(RuleOp::contains, u"  "_s), u"Enter a text"_s);
  EXPECT_EQ(checkConditionText(RuleOp::matchesRegex, u"("_s), u"Not a valid regular expression"_s);
  EXPECT_EQ(checkConditionText(RuleOp::contains, u"("_s), std::nullopt);
  EXPECT_EQ(checkConditionText(RuleOp::matchesRegex, u"invoice|rechnung"_s), std::nullopt);
}

// One pattern and the verdict expected for it. The name becomes part of the gtest test name, so it
// must be unique in the table and made of letters and digits.
struct PatternCase {
  const char* name;
  QString pattern;
  bool valid;
};

class RulePatternCheck : public testing::TestWithParam<PatternCase> {};

// Compares the whole answer rather than just whether there is one: a valid pattern must give no
// message, a refused one exactly the syntax message and not, say, the one for an empty text.
TEST_P(RulePatternCheck, AcceptsWhatTheServerReadsAndRefusesTheRest) {
  const PatternCase& c = GetParam();
  const std::optional<QString> message = checkConditionText(RuleOp::matchesRegex, c.pattern);
  if (c.valid) {
    EXPECT_EQ(message, std::nullopt);
  } else {
    EXPECT_EQ(message, u"Not a valid regular expression"_s);
  }
}

// The pattern is 2 * depth + 1 characters long: depth 2 gives "((a))", and 10,000 gives 20,001
// characters.
QString nestedGroups(int depth) {
  return QString(depth, u'(') + u"a"_s + QString(depth, u')');
}

// A group name longer than PCRE2's 32 characters, defined and referred to.
QString longNamedGroup() {
  // The name has 41 characters, "$" and forty "x", so it goes past the limit of 32 and also starts
  // with a character that PCRE2 does not take in a name.
  const QString name = u"$"_s + QString(40, u'x');
  return u"(?<"_s + name + u">a)\\k<"_s + name + u'>';
}

// Lone halves of surrogate pairs in the text itself, as a paste can bring them.
QString loneSurrogates() {
  // Built from single QChars because a lone half has no character of its own to type in a literal.
  // The low half stands alone under "+", the high half alone inside a class.
  return u"x"_s + QChar(0xDC00) + u"+|["_s + QChar(0xD800) + u']';
}
// The range runs from 0xD800 down to "a" (0x61), so it is out of order and has to be refused,
// although a lone half as such is accepted.
QString loneSurrogateRange() {
  return u"["_s + QChar(0xD800) + u"-a]"_s;
}

// The verdicts follow ECMAScript without its unicode mode, where a pattern is read by UTF-16 code
// units. So the range between two emoji is refused: its ends are the low half 0xDE00 and the next
// high half 0xD83D, which run backwards. "\k" is a plain letter while the pattern has no named
// group, but a bad reference as soon as it has one, hence "\g\k\Q" passes and "(?<a>x)\k{a}" does
// not. Counts above PCRE2's limit of 65535 pass, yet a{70001,70000} is still refused for its
// order.
INSTANTIATE_TEST_SUITE_P(
    Patterns, RulePatternCheck,
    testing::Values(PatternCase{"Lookbehind", u"(?<=Re: )invoice"_s, true},
                    PatternCase{"NamedGroup", u"(?<year>\\d{4})-\\k<year>"_s, true},
                    PatternCase{"UnicodeProperty", u"^\\p{Lu}\\p{Ll}+$"_s, true},
                    PatternCase{"Alternatives", u"invoice|rechnung"_s, true},
                    PatternCase{"ShallowNesting", nestedGroups(50), true},
                    // What ECMAScript reads and PCRE2 reads otherwise or not at all.
                    PatternCase{"UnicodeEscape", u"caf\\u00e9|\\u00C9t\\u00e9"_s, true},
                    PatternCase{"AnyCharacter", u"^Re:[^]*invoice"_s, true},
                    PatternCase{"EmptyClass", u"a[]|b"_s, true},
                    PatternCase{"NulAndOctalEscapes", u"\\0|\\1|\\012|\\8"_s, true},
                    PatternCase{"BackReference", u"(a)(b)\\2\\1"_s, true},
                    PatternCase{"IdentityEscapes", u"\\i\\j\\L\\N\\g\\k\\Q"_s, true},
                    PatternCase{"ControlEscapes", u"\\cJ|a\\c"_s, true},
                    PatternCase{"BracketsInClass", u"[[:mail:]]"_s, true},
                    PatternCase{"VariableLookbehind", u"(?<=Re: +)invoice"_s, true},
                    PatternCase{"DashNextToClassEscape", u"[\\d-z][a-\\w]"_s, true},
                    PatternCase{"LiteralBraces", u"\\x{41}|a{,2}|{"_s, true},
                    PatternCase{"SurrogatePairEscapes", u"\\ud83d\\ude00"_s, true},
                    PatternCase{"SurrogateRanges", u"[\\ud83c-\\udbff][\\udc00-\\udfff]"_s, true},
                    PatternCase{"LoneSurrogateEscapes", u"a\\ud800+|\\udc00|[\\udfff]"_s, true},
                    PatternCase{"LoneSurrogateText", loneSurrogates(), true},
                    PatternCase{"RangeUpToSurrogate", u"[a-\\udfff][\\ud800-\\uffff]"_s, true},
                    PatternCase{"ColonsClass", u"[:alpha:]"_s, true},
                    PatternCase{"PosixLookingClassInClass", u"[[:alpha:]]"_s, true},
                    PatternCase{"DotsAndEqualsClasses", u"[.a.]|[=a=]"_s, true},
                    PatternCase{"CountAbovePcreLimit", u"a{70000}|b{0,70000}|c{65536,}"_s, true},
                    PatternCase{"CountsBeyondInt",
                                u"a{99999999999999999999,99999999999999999998}"_s, true},
                    PatternCase{"RepeatedGroup", u"(ab|cd){10000}"_s, true},
                    PatternCase{"DollarGroupName", u"(?<$x>a)\\k<$x>"_s, true},
                    PatternCase{"LongGroupName", longNamedGroup(), true},
                    PatternCase{"EscapedGroupName",
                                u"(?<\\u0061b>x)\\k<ab>|(?<a\\u{1d49c}>y)"_s, true},
                    PatternCase{"ReferenceBeforeGroup", u"\\k<a>(?<a>a)"_s, true},
                    PatternCase{"QuantifiedLookahead", u"(?=a)*(?!b){2}"_s, true},
                    PatternCase{"InlineOptions", u"(?i)invoice"_s, false},
                    PatternCase{"PossessiveQuantifier", u"a++b"_s, false},
                    PatternCase{"AtomicGroup", u"(?>a)"_s, false},
                    PatternCase{"Verb", u"(*ACCEPT)a"_s, false},
                    PatternCase{"PythonNamedGroup", u"(?P<n>a)"_s, false},
                    PatternCase{"TrailingBackslash", u"invoice\\"_s, false},
                    PatternCase{"RangeOutOfOrder", u"[z-a]"_s, false},
                    PatternCase{"NothingToRepeat", u"*invoice"_s, false},
                    PatternCase{"OpenGroup", u"(invoice"_s, false},
                    PatternCase{"OpenClass", u"[a-"_s, false},
                    PatternCase{"CountsOutOfOrder", u"a{3,1}"_s, false},
                    PatternCase{"CountsOutOfOrderAboveLimit", u"a{70001,70000}"_s, false},
                    PatternCase{"QuantifiedLookbehind", u"(?<=a)*"_s, false},
                    PatternCase{"QuantifiedNegativeLookbehind", u"x(?<!a){2}"_s, false},
                    PatternCase{"SurrogateRangeOutOfOrder", u"[\\udbff-\\ud83c]"_s, false},
                    PatternCase{"RangeFromAboveSurrogates", u"[\\ue000-\\ud800]"_s, false},
                    PatternCase{"RangeOfPairs", u"[😀-😁]"_s, false},
                    PatternCase{"RangeFromLoneSurrogate", loneSurrogateRange(), false},
                    PatternCase{"DuplicateGroupName", u"(?<a>x)(?<a>y)"_s, false},
                    PatternCase{"ReferenceToUnknownName", u"(?<a>x)\\k<b>"_s, false},
                    PatternCase{"ReferenceInBraces", u"(?<a>x)\\k{a}"_s, false},
                    PatternCase{"ReferenceInQuotes", u"(?<a>x)\\k'a'"_s, false},
                    PatternCase{"GroupNameFromDigit", u"(?<1a>x)"_s, false},
                    PatternCase{"GroupNameWithDash", u"(?<a-b>x)"_s, false},
                    PatternCase{"EscapedInvalidGroupName", u"(?<\\x61>x)"_s, false},
                    // Deeper than any matcher should recurse: an error, never a crash.
                    PatternCase{"TenThousandNestedGroups", nestedGroups(10'000), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RulesTest, HolderSortsByOrderThenAgeAndPlacesNewRulesLast) {
  // The store order is wrong on purpose: r2 and r1 share sortOrder 7 and the older one must come
  // first, while r0 with 2 goes ahead of both.
  server.store().rules.push_back(ruleJson("r2", "Younger", 7, "2024-02-01T00:00:00.000Z"));
  server.store().rules.push_back(ruleJson("r1", "Older", 7, "2024-01-01T00:00:00.000Z"));
  server.store().rules.push_back(ruleJson("r0", "First", 2));
  loadHolder();
  EXPECT_EQ(heldIds(), (QStringList{u"r0"_s, u"r1"_s, u"r2"_s}));
  const Rule created = await(rules().create(u"New"_s, std::nullopt, RuleMatch::all,
                                            {{RuleField::from, RuleOp::contains, u"x"_s}},
                                            RuleActions{.flag = true}));
  // One more than the highest sortOrder held, 7 + 1 = 8, and not the number of rules, which would
  // be 3.
  EXPECT_EQ(lastBody("POST", "/rules")["sortOrder"], 8);
  EXPECT_EQ(lastBody("POST", "/rules")["enabled"], true);
  // The created rule joins the held list at its end, matching the sortOrder that was sent.
  EXPECT_EQ(heldIds().last(), created.id);
}

TEST_F(RulesTest, HolderWithoutRulesCreatesAtZero) {
  loadHolder();
  // With nothing to count from, the first rule gets 0. The empty condition list is posted as it
  // is: create() does not apply the editor's checks.
  await(rules().create(u"New"_s, std::nullopt, RuleMatch::all, {}, RuleActions{.flag = true}));
  EXPECT_EQ(lastBody("POST", "/rules")["sortOrder"], 0);
}

TEST_F(RulesTest, HolderFollowsDeletedTagsAndAccounts) {
  Json forAccount = ruleJson("r2", "Work only", 1);
  // Ties r2 to the seeded account. r1 keeps a null accountId, so it must outlive that account.
  forAccount["accountId"] = "a1";
  server.store().rules.push_back(ruleJson("r1", "Everywhere", 0));
  server.store().rules.push_back(forAccount);
  loadHolder();
  // The events below arrive over this stream, so it has to be open before the first one is sent.
  ASSERT_TRUE(spinUntil([&] { return events->isStreamOpen(); }));
  sendEvent({{"type", "tag.deleted"}, {"data", {{"id", "t1"}}}});
  // Index 0 is r1, by its sortOrder of 0. The rule loses the deleted tag but stays in the list
  // itself.
  ASSERT_TRUE(spinUntil([&] { return held()[0].actions.addTagIds.isEmpty(); }));
  EXPECT_TRUE(held()[0].actions.markRead);  // the other actions stay
  sendEvent({{"type", "account.deleted"}, {"data", {{"id", "a1"}}}});
  // Deleting an account takes its rules out of the list, unlike a deleted tag, which is just
  // removed from the actions.
  ASSERT_TRUE(spinUntil([&] { return held().size() == 1; }));
  EXPECT_EQ(heldIds(), QStringList{u"r1"_s});
  EXPECT_EQ(requestsTo("GET", "/rules"), 1);  // no reload
}

TEST_F(RulesTest, HolderDeleteWithoutAListLeavesAnEmptyList) {
  server.store().rules.push_back(ruleJson("r1", "One", 0));
  // Keeps the first list from arriving, so that remove() runs while the holder has no value at
  // all.
  auto gate = server.hold("GET", u"/rules"_s);
  makeScope();
  signIn();
  keep(rulesProvider);
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  await(rules().remove(u"r1"_s));
  // The delete itself has to produce a value. hasValue() is needed here because held() would be
  // empty without a list too.
  EXPECT_TRUE(scope().read(rulesProvider).hasValue());
  EXPECT_TRUE(held().isEmpty());
  // Lets the waiting GET finish before the test ends.
  gate->release();
  settle();
}

TEST_F(RulesTest, EmptyListHasNoFloatingButtonAndOneRuleHasIt) {
  openList();
  // The empty page offers its own "Create a rule", so the floating button stays away until a first
  // rule exists.
  EXPECT_TRUE(textsOf(list()).contains(u"No rules yet"));
  EXPECT_FALSE(list()->floatingButton()->isVisible());
  await(rules().create(u"New"_s, std::nullopt, RuleMatch::all,
                       {{RuleField::from, RuleOp::contains, u"x"_s}}, RuleActions{.pin = true}));
  settle();
  EXPECT_TRUE(list()->floatingButton()->isVisible());
}

// "New rule" floats over the end of the list: Tab reaches it after every card's controls.
TEST_F(RulesTest, NewRuleComesAfterTheCardsInTabOrder) {
  server.store().rules = Json::array({ruleJson("r1", "Bank mail", 0), ruleJson("r2", "News", 1)});
  openList();
  QList<QWidget*> chain;
  QWidget* back = child(u"backButton"_s);
  // The focus chain is a ring, so the walk starts after the back button and ends when it comes
  // round to it. Qt keeps widgets in the chain that Tab passes over, hence the filter for focus
  // policy, visibility and membership of this page.
  for (QWidget* w = back->nextInFocusChain(); w != back; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && page()->isAncestorOf(w)) chain << w;
  QWidget* fab = list()->floatingButton();
  // indexOf() gives -1 for a widget outside the chain, so the button must be shown to be in it
  // before positions are compared.
  ASSERT_GE(chain.indexOf(fab), 0);
  for (const char* name : {"rule_r1", "rule_r2"}) {
    QWidget* card = child(QString::fromLatin1(name));
    EXPECT_LT(chain.indexOf(card), chain.indexOf(fab)) << name;
    // Just the controls that Tab can reach are compared; labels and layout widgets in the card are
    // not in the list.
    for (QWidget* w : card->findChildren<QWidget*>())
      if (chain.contains(w)) {
        EXPECT_LT(chain.indexOf(w), chain.indexOf(fab)) << name;
      }
  }
}

TEST_F(RulesTest, CardsDescribeTheRule) {
  // Refers to a tag and an account that are not in the store, the state left behind when either is
  // gone.
  Json gone = ruleJson("r2", "Gone tag", 1);
  gone["actions"] = {{"addTagIds", {"nope"}}, {"markRead", false}, {"flag", false}, {"pin", false}, {"archive", false}};
  gone["accountId"] = "removed";
  Json work = ruleJson("r1", "Bank mail", 0);
  work["accountId"] = "a1";
  server.store().rules = Json::array({work, gone});
  openList();
  const QString first = textsOf(child(u"rule_r1"_s));
  EXPECT_TRUE(first.contains(u"When from contains \u201cbank\u201d")) << first.toStdString();
  EXPECT_TRUE(first.contains(u"Mark read"));
  EXPECT_TRUE(first.contains(u"Only Work"));
  const QString second = textsOf(child(u"rule_r2"_s));
  // An account that cannot be found yields no "Only ..." note at all. For the missing tag the card
  // shows neither a chip nor "No actions", although describeActions() would word such a rule that
  // way.
  EXPECT_FALSE(second.contains(u"Only"));
  EXPECT_FALSE(second.contains(u"No actions"));
  EXPECT_TRUE(child(u"rule_r2"_s)->findChildren<TagChip*>().isEmpty());
}

TEST_F(RulesTest, SwitchingARuleOffAndARefusalPutsItBack) {
  server.store().rules.push_back(ruleJson("r1", "Bank mail", 0));
  openList();
  click(child(u"rule_r1"_s)->findChild<ui::Switch*>());
  // Read before settle(), so this sees the change made ahead of the server's answer.
  EXPECT_FALSE(held()[0].enabled);  // at once
  settle();
  EXPECT_EQ(server.store().rules[0]["enabled"], false);

  // The rule is off by now, so this second click tries to switch it on. After the refusal the
  // holder and the switch must both be back at off, with a message shown.
  server.script("PATCH", u"/rules/:id"_s, FakeAnswer::error(500, u"internal"_s, u"Down"_s));
  click(child(u"rule_r1"_s)->findChild<ui::Switch*>());
  settle();
  EXPECT_FALSE(held()[0].enabled);
  EXPECT_FALSE(child(u"rule_r1"_s)->findChild<ui::Switch*>()->isChecked());
  EXPECT_FALSE(snackText().isEmpty());
}

TEST_F(RulesTest, NewRuleOpensWithOneConditionThatCannotBeRemoved) {
  openNewRule();
  ASSERT_EQ(editor()->conditionRows().size(), 1);
  auto* row = editor()->conditionRows()[0];
  EXPECT_EQ(row->fieldBox()->currentText(), u"From");
  EXPECT_EQ(row->opBox()->currentText(), u"contains");
  // A rule keeps at least one condition: the button is disabled while a single row is left and
  // enabled on both rows once there are two.
  EXPECT_FALSE(row->removeButton()->isEnabled());
  clickText(u"Add condition"_s);
  EXPECT_TRUE(editor()->conditionRows()[0]->removeButton()->isEnabled());
  EXPECT_TRUE(editor()->conditionRows()[1]->removeButton()->isEnabled());
  // Removing the first keeps the second's text.
  QTest::keyClicks(conditionEdit(1), u"second"_s);
  // Removes the row above the filled one. The remaining row moves to index 0 and must bring its
  // text along, which would fail if the last row were dropped instead.
  click(editor()->conditionRows()[0]->removeButton());
  ASSERT_EQ(editor()->conditionRows().size(), 1);
  EXPECT_EQ(conditionEdit(0)->text(), u"second");
}

// A pattern of 10,000 nested groups (20,001 characters; the field takes 32,767) is refused under
// its field, and the page stays usable for a pattern that PCRE reads.
TEST_F(RulesTest, ADeeplyNestedPatternIsRefusedWithoutACrash) {
  openNewRule();
  QTest::keyClicks(child<FormField>(u"ruleNameField"_s)->edit(), u"Deep"_s);
  editor()->conditionRows()[0]->opBox()->setCurrentIndex(4);  // matches regex
  // Set in one go rather than typed, as 20,001 simulated key strokes are not the point here.
  conditionEdit(0)->setText(QString(10'000, u'(') + u"a"_s + QString(10'000, u')'));
  // With a name and an action filled in, the pattern is the one entry left that can stop the save.
  pickTags({u"Bank"_s});
  clickText(u"Save rule"_s);
  settle();
  EXPECT_TRUE(messages().contains(u"Not a valid regular expression"));
  EXPECT_EQ(requestsTo("POST", "/rules"), 0);

  // Saved from the same page without reopening it, which shows that the refusal left the editor
  // working. The pattern must reach the server unchanged.
  conditionEdit(0)->setText(u"(?<=Re: )\\p{Lu}+"_s);
  clickText(u"Save rule"_s);
  settle();
  ASSERT_EQ(requestsTo("POST", "/rules"), 1);
  EXPECT_EQ(lastBody("POST", "/rules")["conditions"][0]["value"], "(?<=Re: )\\p{Lu}+");
}

// The tag list holds Invoices before Bank: the rule keeps the order they were picked in.
TEST_F(RulesTest, TheTagsKeepTheOrderPicked) {
  openNewRule();
  pickTags({u"Bank"_s, u"Invoices"_s});
  // Ids in the order of the clicks: Bank is t2, Invoices is t1. Sorting by the tag list would give
  // t1 first.
  EXPECT_EQ(editor()->actions().addTagIds, (QStringList{u"t2"_s, u"t1"_s}));
}

TEST_F(RulesTest, TheAccountListFollowsTheAccountsAndKeepsTheChoice) {
  openNewRule();
  auto* box = child<QComboBox>(u"ruleAccountBox"_s);
  ASSERT_NE(box, nullptr);
  // The seeded account plus the entry at index 0, which stands for no particular account.
  ASSERT_EQ(box->count(), 2);
  box->setCurrentIndex(1);
  // QComboBox sends activated() for a choice made by the user and not for setCurrentIndex(), so
  // the test sends it itself to count as a real choice.
  Q_EMIT box->activated(1);
  // An account added while the editor is open, and the chosen one renamed.
  Json work = accountJson(u"a1"_s, 0, u"Work, renamed"_s);
  scope().notifier(accountsProvider)->upsert(Account::fromJson(work));
  scope().notifier(accountsProvider)->upsert(Account::fromJson(accountJson(u"a2"_s, 1, u"Home"_s)));
  // The box is refilled while open. The choice has to be found again by the account's id, because
  // its text has changed from "Work" to "Work, renamed".
  ASSERT_TRUE(spinUntil([&] { return box->count() == 3; }));
  EXPECT_EQ(box->itemText(2), u"Home"_s);
  EXPECT_EQ(box->currentText(), u"Work, renamed"_s);
  EXPECT_EQ(box->currentData().toString(), u"a1"_s);
}

TEST_F(RulesTest, SavingAnEmptyPageShowsEveryMessageAtOnce) {
  openNewRule();
  clickText(u"Save rule"_s);
  settle();
  // One save attempt must bring up the messages for the name, the condition and the actions
  // together, so the checks may not stop at the first that fails.
  const QString shown = messages();
  EXPECT_TRUE(shown.contains(u"Give the rule a name")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(u"Enter a text"));
  EXPECT_TRUE(shown.contains(u"Choose at least one action."));
  EXPECT_EQ(requestsTo("POST", "/rules"), 0);
}

TEST_F(RulesTest, ARuleIsWrittenSavedAppliedSwitchedOffAndDeleted) {
  openNewRule();
  auto* name = child<FormField>(u"ruleNameField"_s)->edit();
  // The blanks around the name and the first condition's text are there to be trimmed: the body
  // further down expects "Bank statements" and "bank".
  QTest::keyClicks(name, u"  Bank statements "_s);
  QTest::keyClicks(conditionEdit(0), u" bank "_s);
  clickText(u"Add condition"_s);
  auto* second = editor()->conditionRows()[1];
  second->fieldBox()->setCurrentIndex(3);  // Subject
  second->opBox()->setCurrentIndex(4);     // matches regex
  // An unfinished group, so the first save is refused on the page and no request goes out.
  QTest::keyClicks(conditionEdit(1), u"("_s);
  click(child<QPushButton>(u"segment_Any condition"_s));
  pickTags({u"Bank"_s});
  EXPECT_EQ(editor()->actions().addTagIds, QStringList{u"t2"_s});

  clickText(u"Save rule"_s);
  settle();
  EXPECT_TRUE(messages().contains(u"Not a valid regular expression"));
  EXPECT_EQ(requestsTo("POST", "/rules"), 0);

  conditionEdit(1)->clear();
  QTest::keyClicks(conditionEdit(1), u"Statement \\d+"_s);
  clickText(u"Save rule"_s);
  settle();
  ASSERT_EQ(requestsTo("POST", "/rules"), 1);
  const Json body = lastBody("POST", "/rules");
  EXPECT_EQ(body["name"], "Bank statements");
  EXPECT_EQ(body["match"], "any");
  // In the raw string, JSON's own escaping turns "\\d" into \d, the same text that was typed
  // above.
  EXPECT_EQ(body["conditions"],
            Json::parse(R"([{"field":"from","op":"contains","value":"bank"},
                            {"field":"subject","op":"matchesRegex","value":"Statement \\d+"}])"));
  EXPECT_EQ(body["actions"]["addTagIds"], Json::array({"t2"}));
  EXPECT_EQ(snackText(), u"Rule \u201cBank statements\u201d saved");
  ASSERT_NE(list(), nullptr);  // back on the list
  // The rule's id is made when it is created, so it is read from the holder to find the card by
  // name.
  ASSERT_TRUE(spinUntil([&] { return held().size() == 1; }));
  const QString id = held()[0].id;

  // Applied from the editor: the count the server answers.
  server.script("POST", u"/rules/:id/apply"_s, FakeAnswer::json({{"matched", 7}}));
  click(child(u"rule_"_s + id));
  settle();
  ASSERT_NE(editor(), nullptr);
  EXPECT_TRUE(textsOf(editor()).contains(u"Rule is on"));
  clickText(u"Apply to existing mail"_s);
  EXPECT_TRUE(dialogText().contains(u"Apply \u201cBank statements\u201d to existing mail?"));
  clickText(u"Apply"_s);
  settle();
  // The one PATCH comes from Apply, which sends the rule as it stands in the editor before asking
  // the server to run it.
  EXPECT_EQ(requestsTo("PATCH", "/rules/:id"), 1);  // saved first
  EXPECT_EQ(requestsTo("POST", "/rules/:id/apply"), 1);
  EXPECT_TRUE(dialogText().contains(u"\u201cBank statements\u201d matched 7 messages.")) << dialogText().toStdString();
  clickText(u"OK"_s);

  // Switched off in the editor, sent with the save.
  click(child<ui::Switch>(u"ruleEnabledSwitch"_s));
  clickText(u"Save rule"_s);
  settle();
  EXPECT_EQ(server.store().rules[0]["enabled"], false);
  ASSERT_TRUE(spinUntil([&] { return !held().isEmpty() && !held()[0].enabled; }));

  // Deleted after asking; the list follows.
  click(child(u"rule_"_s + id));
  settle();
  click(child<QToolButton>(u"deleteRuleButton"_s));
  EXPECT_TRUE(dialogText().contains(u"Delete the rule \u201cBank statements\u201d?"));
  clickText(u"Delete rule"_s);
  settle();
  EXPECT_EQ(snackText(), u"Rule deleted");
  EXPECT_TRUE(server.store().rules.empty());
  // A successful delete closes the editor as a save does, and the holder drops the rule.
  ASSERT_NE(list(), nullptr);
  EXPECT_TRUE(held().isEmpty());
}

// The result dialog counts what the server matched, in the singular for one.
TEST_F(RulesTest, ApplyReportsTheMatchedCount) {
  server.store().rules.push_back(ruleJson("r1", "Bank", 0));
  openList();
  click(child(u"rule_r1"_s));
  settle();
  ASSERT_NE(editor(), nullptr);
  struct Case {
    int matched;
    QString text;
  };
  const Case cases[] = {{0, u"No existing mail matched \u201cBank\u201d."_s},
                        {1, u"\u201cBank\u201d matched 1 message."_s},
                        {2, u"\u201cBank\u201d matched 2 messages."_s}};
  // All three counts run on one open editor. Each round has to close its result dialog, or the
  // next click would meet the old one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matched);
    server.script("POST", u"/rules/:id/apply"_s, FakeAnswer::json({{"matched", c.matched}}));
    clickText(u"Apply to existing mail"_s);
    clickText(u"Apply"_s);
    settle();
    EXPECT_TRUE(dialogText().contains(c.text)) << dialogText().toStdString();
    clickText(u"OK"_s);
    settle();
  }
}

// A page pushed over the editor hides it but leaves it on the stack: the answer that lands
// meanwhile still ends the busy state, so Save and Apply work when the user comes back, and a
// closing save never closes the page on top instead of the editor.
struct CoveredCase {
  // Two ways into the same wait: Save sends the PATCH directly, Apply after its question.
  // "applies" says whether to answer that question and to expect an apply request and a result
  // dialog.
  const char* name;
  QString button;
  bool applies;
};

// RulesTest already is a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class RuleEditorCovered : public RulesTest, public testing::WithParamInterface<CoveredCase> {};

TEST_P(RuleEditorCovered, AnAnswerThatLandsUnderAPageFreesTheButtons) {
  const CoveredCase& c = GetParam();
  server.store().rules.push_back(ruleJson("r1", "Bank", 0));
  openList();
  click(child(u"rule_r1"_s));
  settle();
  ASSERT_NE(editor(), nullptr);
  // Holding PATCH stops both cases at the same point, because Apply saves the rule before it
  // applies it.
  auto gate = server.hold("PATCH", u"/rules/:id"_s);
  clickText(c.button);
  if (c.applies) clickText(u"Apply"_s);
  // The request has to be at the server before the buttons are checked and the cover is pushed.
  // Otherwise the test could pass without a save in progress.
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  auto* save = child<QPushButton>(u"saveRuleButton"_s);
  auto* apply = child<QPushButton>(u"applyRuleButton"_s);
  EXPECT_FALSE(save->isEnabled());
  // A QPointer turns null if the editor is destroyed while covered, so the comparison after pop()
  // cannot match a page that is gone.
  QPointer<RuleEditorScreen> page = editor();
  router().push(u"/settings/devices"_s).detach();
  ASSERT_TRUE(spinUntil([&] { return !page->isVisible(); }));
  QPointer<QWidget> cover = router().topPage();
  gate->release();
  settle();
  // The work goes on beneath the cover: Apply still sends its second request once the save is
  // answered.
  EXPECT_EQ(requestsTo("POST", "/rules/:id/apply"), c.applies ? 1 : 0);
  // A finished save normally closes the editor. Here it must not pop whatever is on top in its
  // place.
  ASSERT_EQ(router().topPage(), cover.data());
  // Apply's result dialog opens over the covering page and has to be closed before going back.
  if (c.applies) clickText(u"OK"_s);
  router().pop();
  settle();
  // The same editor is on top again, even after the successful save, and the buttons fetched
  // before the push are usable once more.
  ASSERT_EQ(editor(), page.data());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(apply->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Editor, RuleEditorCovered,
                         testing::Values(CoveredCase{"Apply", u"Apply to existing mail"_s, true},
                                         CoveredCase{"Save", u"Save rule"_s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RulesTest, ApplyOnANewRuleCreatesItFirstAndLaterSavesUpdateIt) {
  openNewRule();
  QTest::keyClicks(child<FormField>(u"ruleNameField"_s)->edit(), u"Flag boss"_s);
  QTest::keyClicks(conditionEdit(0), u"boss@example.org"_s);
  click(child<ui::Switch>(u"flagSwitch"_s));
  clickText(u"Apply to existing mail"_s);
  clickText(u"Apply"_s);
  settle();
  // No answer is scripted for the apply request here, so this is the wording for the test server's
  // own count of zero.
  EXPECT_TRUE(dialogText().contains(u"No existing mail matched \u201cFlag boss\u201d."));
  clickText(u"OK"_s);
  EXPECT_EQ(requestsTo("POST", "/rules"), 1);
  // After the create the page behaves as the editor of an existing rule, with the enabled switch's
  // caption and the delete button, without being reopened.
  EXPECT_TRUE(textsOf(editor()).contains(u"Rule is on"));
  EXPECT_TRUE(child<QToolButton>(u"deleteRuleButton"_s)->isVisible());
  clickText(u"Save rule"_s);
  settle();
  // Still one POST: the page has to remember the new id, or this save would create a second rule.
  // The single PATCH is from this save, so applying right after the create did not add an update.
  EXPECT_EQ(requestsTo("POST", "/rules"), 1);
  EXPECT_EQ(requestsTo("PATCH", "/rules/:id"), 1);
}

TEST_F(RulesTest, ApplyOnAnInvalidPageAsksThenShowsTheMessages) {
  openNewRule();
  clickText(u"Apply to existing mail"_s);
  // The question comes before the entries are checked, and a rule without a name is called "this
  // rule" in it. The refusal then stops both the create and the apply request.
  EXPECT_TRUE(dialogText().contains(u"Apply \u201cthis rule\u201d to existing mail?"));
  clickText(u"Apply"_s);
  settle();
  EXPECT_TRUE(messages().contains(u"Give the rule a name"));
  EXPECT_EQ(requestsTo("POST", "/rules"), 0);
  EXPECT_EQ(requestsTo("POST", "/rules/:id/apply"), 0);
}

TEST_F(RulesTest, ARefusedSaveKeepsThePageAndItsEntries) {
  openNewRule();
  // All entries are valid, so the save reaches the server and fails there. The page must stay open
  // with the text intact and Save enabled, so the user can try again.
  server.script("POST", u"/rules"_s, FakeAnswer::error(500, u"internal"_s, u"Down"_s));
  QTest::keyClicks(child<FormField>(u"ruleNameField"_s)->edit(), u"Pins"_s);
  QTest::keyClicks(conditionEdit(0), u"x"_s);
  click(child<ui::Switch>(u"pinSwitch"_s));
  clickText(u"Save rule"_s);
  settle();
  ASSERT_NE(editor(), nullptr);
  EXPECT_FALSE(snackText().isEmpty());
  EXPECT_EQ(child<FormField>(u"ruleNameField"_s)->text(), u"Pins");
  EXPECT_TRUE(child<QPushButton>(u"saveRuleButton"_s)->isEnabled());
}

// A deleted rule cannot be saved back from its editor.
TEST_F(RulesTest, DeletingInTheEditorDisablesSave) {
  server.store().rules.push_back(ruleJson("r1", "Bank mail", 0));
  openList();
  // Holds the delete open so the buttons can be checked while it is under way.
  auto gate = server.hold("DELETE", u"/rules/:id"_s);
  click(child(u"rule_r1"_s));
  settle();
  auto* page = editor();
  ASSERT_NE(page, nullptr);
  click(child<QToolButton>(u"deleteRuleButton"_s));
  clickText(u"Delete rule"_s);
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  EXPECT_FALSE(child<QPushButton>(u"saveRuleButton"_s)->isEnabled());
  EXPECT_FALSE(child<QPushButton>(u"barSaveButton"_s)->isEnabled());
  EXPECT_FALSE(child<QPushButton>(u"applyRuleButton"_s)->isEnabled());
  // A click on the disabled button must do nothing; the missing PATCH at the end confirms it.
  click(child<QPushButton>(u"saveRuleButton"_s));
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return server.store().rules.empty(); }));
  settle();
  EXPECT_EQ(requestsTo("PATCH", "/rules/:id"), 0);
  EXPECT_EQ(snackText(), u"Rule deleted");
}

TEST_F(RulesTest, ARefusedDeleteLetsTheRuleBeSavedAgain) {
  server.store().rules.push_back(ruleJson("r1", "Bank mail", 0));
  openList();
  // With the delete refused, the rule still exists, so the editor stays and the lock on Save has
  // to be lifted.
  server.script("DELETE", u"/rules/:id"_s, FakeAnswer::error(500, u"internal"_s, u"Down"_s));
  click(child(u"rule_r1"_s));
  settle();
  click(child<QToolButton>(u"deleteRuleButton"_s));
  clickText(u"Delete rule"_s);
  settle();
  ASSERT_NE(editor(), nullptr);
  EXPECT_FALSE(snackText().isEmpty());
  EXPECT_TRUE(child<QPushButton>(u"saveRuleButton"_s)->isEnabled());
  EXPECT_EQ(server.store().rules.size(), 1u);
}

TEST_F(RulesTest, ATagDeletedElsewhereLeavesTheEditor) {
  server.store().rules.push_back(ruleJson("r1", "Bank mail", 0));
  // Leaves the tag as the rule's one action. With mark read still on, the save below would be
  // valid without the tag.
  server.store().rules[0]["actions"]["markRead"] = false;
  openList();
  ASSERT_TRUE(spinUntil([&] { return events->isStreamOpen(); }));
  click(child(u"rule_r1"_s));
  settle();
  EXPECT_EQ(editor()->actions().addTagIds, QStringList{u"t1"_s});
  sendEvent({{"type", "tag.deleted"}, {"data", {{"id", "t1"}}}});
  // The open editor must drop the tag from its own copy of the actions, not just the held rule.
  // Saving then fails for want of an action and sends nothing.
  ASSERT_TRUE(spinUntil([&] { return editor()->actions().addTagIds.isEmpty(); }));
  clickText(u"Save rule"_s);
  settle();
  EXPECT_TRUE(messages().contains(u"Choose at least one action."));
  EXPECT_EQ(requestsTo("PATCH", "/rules/:id"), 0);
}

TEST_F(RulesTest, UnknownFieldAndOperatorOpenAsAnywhereContains) {
  // Neither "header" nor "fuzzy" is a value the client knows. The editor falls back to the same
  // words that describeConditions() uses for unknown ones.
  Json odd = ruleJson("r1", "Odd", 0);
  odd["conditions"] = Json::array({{{"field", "header"}, {"op", "fuzzy"}, {"value", "x"}}});
  server.store().rules.push_back(odd);
  openList();
  click(child(u"rule_r1"_s));
  settle();
  auto* row = editor()->conditionRows()[0];
  EXPECT_EQ(row->fieldBox()->currentText(), u"Anywhere");
  EXPECT_EQ(row->opBox()->currentText(), u"contains");
}

// The condition's drop-downs stand under captions as the text field does: their boxes share its
// top and bottom, and the remove button sits on their middle line.
// The arrow before the actions is an icon of a fixed size: laid out by its hint, it had none and
// the first tag chip covered it.
TEST_F(RulesTest, TheActionsLineOverlapsNothing) {
  Json work = ruleJson("r1", "Bank mail", 0);
  // Gives the line its account entry, so that all four kinds of item checked below are present.
  work["accountId"] = "a1";
  server.store().rules = Json::array({work});
  openList();
  auto* line = child(u"rule_r1"_s)->findChild<QWidget*>(u"ruleActions"_s);
  ASSERT_NE(line, nullptr);
  auto* arrow = line->findChild<ui::IconView*>();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->size(), QSize(16, 16));
  // Direct children share one parent, so their geometries are in the same coordinates and can be
  // compared. Nested widgets lie inside their parents and are left out.
  const QList<QWidget*> items = line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_GE(items.size(), 4);  // the arrow, the tag, "Mark read" and the account
  for (QWidget* a : items) {
    for (QWidget* b : items) {
      if (a == b) continue;
      EXPECT_FALSE(a->geometry().intersects(b->geometry()))
          << a->metaObject()->className() << " over " << b->metaObject()->className();
    }
  }
}

TEST_F(RulesTest, AConditionRowLinesUpItsBoxes) {
  server.store().rules = Json::array({ruleJson("r1", "Bank mail", 0)});
  openList();
  // Opens the editor directly with the held rule as its argument, without going through the card.
  router().go(u"/settings/rules/edit"_s, held()[0]);
  settle();
  ASSERT_NE(editor(), nullptr);
  auto* row = editor()->conditionRows()[0];
  // The boxes may sit in different parents, so each top edge is mapped to the row's coordinates
  // before it is compared.
  const auto top = [row](QWidget* w) { return w->mapTo(row, QPoint(0, 0)).y(); };
  QWidget* edit = row->textField()->edit();
  for (QWidget* box : {static_cast<QWidget*>(row->fieldBox()), static_cast<QWidget*>(row->opBox())}) {
    EXPECT_EQ(top(box), top(edit));
    EXPECT_EQ(box->height(), edit->height());
  }
  QWidget* remove = row->removeButton();
  // Integer halving can shift a middle line by a pixel, hence the tolerance: a height of 41 gives
  // 20, as a height of 40 does.
  EXPECT_LE(std::abs(top(remove) + remove->height() / 2 - (top(edit) + edit->height() / 2)), 1);
}

TEST_F(RulesTest, Screenshots) {
  Json work = ruleJson("r1", "Bank mail", 0);
  work["accountId"] = "a1";
  // A disabled rule beside an enabled one, so the list picture shows both looks. The editor
  // picture then takes the first rule, which has the account set.
  Json off = ruleJson("r2", "Newsletters", 1);
  off["enabled"] = false;
  server.store().rules = Json::array({work, off});
  openList();
  shootBoth(u"rules-list"_s);
  // Gone to rather than pushed, so no page transition is caught half way.
  router().go(u"/settings/rules/edit"_s, held()[0]);
  settle();
  ASSERT_NE(editor(), nullptr);
  shootBoth(u"rule-editor"_s);
}

}  // namespace
}  // namespace qp::test
