// Bodies written to crash, freeze or exhaust the engine: each is held by a bound the pre-pass
// sets before the engine sees the HTML (a rule it will not match, a table or list written as a
// block, or the body shown as its text). Work is counted by the pre-pass's own estimates and
// memory by the allocator, never by the clock; a bound that failed would hang or kill the test.

#include "features/message/body/html_css.h"
#include "features/message/body/html_layout.h"
#include "features/message/body/html_prepass.h"
#include "features/message/body/message_body.h"
#include "helpers/await.h"
#include "html_body_probe.h"

#include <QSemaphore>
#include <QTest>
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QP_ASAN 1
#endif
#ifdef QP_ASAN
// The address sanitizer's runtime answers this (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qp::test::body_bounds {
namespace {

using namespace Qt::Literals::StringLiterals;

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

// The bytes the allocator holds for the program now.
double allocatedBytes() {
#ifdef QP_ASAN
  return double(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  // Blocks the allocator maps of their own count too: how large a block must be for that changes
  // as the process runs.
  return double(info.uordblks + info.hblkhd);
#endif
}

LayoutLook plainLook() {
  LayoutLook look;
  look.linkColors = {QColor(0x3E, 0x5F, 0x90)};
  return look;
}

// The layout of a prepared body at 600 px, and the bytes the allocator gave it.
std::pair<std::unique_ptr<HtmlLayout>, double> measuredLayout(const PreparedHtml& prepared) {
  const double before = allocatedBytes();
  auto layout = std::make_unique<HtmlLayout>(prepared.html, plainLook(), QList<SlotBox>{});
  layout->render(600);
  const double taken = allocatedBytes() - before;
  return {std::move(layout), taken};
}

QString laidOutWords(const HtmlLayout& layout) {
  QString text;
  for (const TextRun& run : layout.textRuns()) text += run.text;
  return text.simplified();
}

// ----- hostile bodies, one per cause ----------------------------------------------------------

enum class Held {
  laidOut,       // laid out whole, every rule kept
  ruleLeftOut,   // laid out, without the rule that would not end
  tablesCapped,  // laid out, tables (of HTML or of CSS) nested no deeper than the cap
  listsCapped,   // laid out, lists nested no deeper than the cap
  asText,        // shown as its text
};

struct HostileCase {
  const char* name;
  QString html;
  Held held;
  QString shown = {};  // a word the layout must show, when laid out
};

class HostileBody : public ::testing::TestWithParam<HostileCase> {};

// How many levels of tables, HTML or CSS-made, the prepared HTML nests at most: a <table>, or
// an element whose display (its own style's last, else that of the sheet's rule for class "t")
// is a table's or, outside an HTML table's parts, a table part's.
int tableNesting(const QString& html) {
  static const QRegularExpression tag(uR"(<(/?)(\w+)([^>]*)>)"_s);
  static const QRegularExpression display(u"display:([a-z-]+)"_s);
  static const QRegularExpression rule(u"\\.t\\{display:([a-z-]+)"_s);
  const QString ruled = rule.match(html).captured(1);
  int depth = 0, deepest = 0;
  std::vector<bool> levels;
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    const QString name = m.captured(2).toLower();
    if (name == u"br" || name == u"hr" || name == u"img" || name == u"style") continue;
    if (m.captured(1) == u"/") {
      if (levels.empty()) continue;
      depth -= levels.back();
      levels.pop_back();
      continue;
    }
    const QString attrs = m.captured(3);
    QString shown = attrs.contains(u"class=\"t\""_s) ? ruled : QString();
    for (auto d = display.globalMatch(attrs); d.hasNext();) shown = d.next().captured(1);
    const bool htmlPart = name == u"tr" || name == u"td" || name == u"th" || name == u"tbody";
    const bool level = name == u"table" || shown == u"table" || shown == u"inline-table" ||
                       (!htmlPart && shown.startsWith(u"table-"));
    levels.push_back(level);
    depth += level;
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

TEST_P(HostileBody, IsHeldBeforeTheEngineSeesIt) {
  const HostileCase& c = GetParam();
  const PreparedHtml prepared = prepareHtml(c.html);
  if (c.held == Held::asText) {
    EXPECT_FALSE(prepared.usable) << prepared.layoutWork << " " << prepared.layoutBytes;
    // A large body is refused once its work elsewhere finds it too large.
    HtmlMailBody body(c.html, handled);
    EXPECT_TRUE(spinUntil([&] { return !body.isUsable(); }, std::chrono::minutes(2)))
        << "the entry shows its text under the notice";
    return;
  }
  ASSERT_TRUE(prepared.usable);
  EXPECT_LE(prepared.layoutWork, HtmlLimits{}.matchWorkBudget + HtmlLimits{}.layoutWorkBudget);
  switch (c.held) {
    case Held::laidOut:
    case Held::asText:
      break;
    case Held::ruleLeftOut:
      EXPECT_FALSE(prepared.html.contains(u"<style>"_s)) << prepared.html.left(200).toStdString();
      break;
    case Held::tablesCapped:
      EXPECT_LE(tableNesting(prepared.html), HtmlLimits{}.maxTableDepth)
          << prepared.html.left(400).toStdString();
      break;
    case Held::listsCapped:
      EXPECT_LE(prepared.html.count(u"<ul"_s), HtmlLimits{}.maxListDepth);
      break;
  }
  // The engine itself: laid out and drawn, which ends (a freeze would time the test out).
  HtmlLayout layout(prepared.html, plainLook(), {});
  layout.render(600);
  EXPECT_GT(layout.size().height(), 0);
  if (!c.shown.isEmpty()) {
    EXPECT_TRUE(laidOutWords(layout).contains(c.shown));
  }
}

QString nestedDisplay(int depth, const QString& display) {
  return u"<style>div.t{display:"_s + display + u"}</style>"_s +
         repeated(u"<div class=\"t\">a "_s, depth) + u"deep"_s + repeated(u"</div>"_s, depth);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, HostileBody,
    ::testing::Values(
        // The engine's table fix-up crashed on a root or body made a table part.
        HostileCase{"root made a cell", u"<style>html{display:table-cell}</style>x"_s, Held::laidOut, u"x"_s},
        HostileCase{"root made a row", u"<style>html{display:table-row}</style>x"_s, Held::laidOut, u"x"_s},
        HostileCase{"everything made a row", u"<style>*{display:table-row}</style>x"_s, Held::laidOut, u"x"_s},
        HostileCase{"root by its pseudo-class", u"<style>:root{display:table-cell}</style>x"_s, Held::laidOut, u"x"_s},
        HostileCase{"body made a cell", u"<style>body{display:table-cell}</style>x"_s, Held::laidOut, u"x"_s},
        HostileCase{"root made an inline table", u"<style>html,p{display:inline-table}</style><p>x</p>"_s,
                    Held::laidOut, u"x"_s},
        // Each float laid out in a line doubled what the engine kept of the inlines open across
        // it: forty of them took gigabytes.
        HostileCase{"inlines around floats wider than the room",
                    u"<div style=\"width:290px\">"_s +
                        repeated(u"<a href=\"https://a.example/\"><i><span style=\"float:right;"
                                 u"width:300px\">x</span></i>longwordlongwordlongword</a>"_s, 40) +
                        u"</div>"_s,
                    Held::laidOut, u"longwordlongwordlongword"_s},
        // Matching that tries every way up or along.
        HostileCase{"siblings chained",
                    u"<style>q"_s + repeated(u" ~ *"_s, 7) + u"{color:red}</style>"_s +
                        repeated(u"<span>a</span>"_s, 40),
                    Held::ruleLeftOut, u"a"_s},
        HostileCase{"ancestors chained",
                    u"<style>q"_s + repeated(u" *"_s, 7) + u"{color:red}</style>"_s +
                        repeated(u"<span>"_s, 40) + u"deep"_s + repeated(u"</span>"_s, 40),
                    Held::ruleLeftOut, u"deep"_s},
        HostileCase{"counted siblings",
                    u"<style>span:nth-child(2n+1){color:red}</style><div>"_s +
                        repeated(u"<span>a</span>"_s, 20'000) + u"</div>"_s,
                    Held::ruleLeftOut, u"a"_s},
        // Tables made by CSS nest within the same cap as those of HTML.
        HostileCase{"tables by a rule", nestedDisplay(20, u"table"_s), Held::tablesCapped, u"deep"_s},
        HostileCase{"cells by a rule", nestedDisplay(20, u"table-cell"_s), Held::tablesCapped, u"deep"_s},
        HostileCase{"inline tables by a rule", nestedDisplay(20, u"inline-table"_s), Held::tablesCapped, u"deep"_s},
        HostileCase{"tables by their own style",
                    repeated(u"<div style=\"display:table\">a "_s, 20) + u"deep"_s + repeated(u"</div>"_s, 20),
                    Held::tablesCapped, u"deep"_s},
        HostileCase{"html cells made tables",
                    u"<style>td.t{display:table}</style>"_s +
                        repeated(u"<table><tr><td class=\"t\">"_s, 9) + u"deep"_s +
                        repeated(u"</td></tr></table>"_s, 9),
                    Held::tablesCapped, u"deep"_s},
        // Our own rules for nested lists match every way up.
        HostileCase{"nested lists", repeated(u"<ul><li>a"_s, 200) + repeated(u"</li></ul>"_s, 200),
                    Held::listsCapped, u"a"_s},
        // More than the engine's tree of it can hold, or than its floats can be placed in.
        HostileCase{"a megabyte of words", repeated(u"word "_s, 200'000), Held::asText},
        HostileCase{"a megabyte of breaks", repeated(u"<br>"_s, 250'000), Held::asText},
        HostileCase{"a megabyte of floats", repeated(u"<div style=\"float:left\">x</div>"_s, 33'000), Held::asText},
        HostileCase{"floats by a rule",
                    u"<style>.f{float:left}</style>"_s + repeated(u"<div class=\"f\">x</div>"_s, 20'000),
                    Held::asText},
        // A paragraph or item left open is closed by the next, as the parser closes it.
        HostileCase{"unclosed paragraphs", repeated(u"<p>A paragraph"_s, 2'100), Held::laidOut, u"paragraph"_s},
        HostileCase{"unclosed list items", u"<ul>"_s + repeated(u"<li>An item"_s, 2'100) + u"</ul>"_s,
                    Held::laidOut, u"item"_s},
        HostileCase{"unclosed terms", u"<dl>"_s + repeated(u"<dt>Term<dd>Its text"_s, 1'100) + u"</dl>"_s,
                    Held::laidOut, u"Term"_s}),
    [](const auto& info) { return caseName(info.param.name); });

// A formatting element left open inside a paragraph is opened again in the next one: that
// stack grows, and is still counted as it grows.
TEST(OpenElementDepth, FormattingLeftOpenInParagraphsStillCounts) {
  QString html;
  for (int i = 0; i < 2'100; ++i) html += u"<p><b class=\"b"_s + QString::number(i) + u"\">x"_s;
  EXPECT_GT(openElementDepth(html, HtmlLimits{}.maxTagDepth), HtmlLimits{}.maxTagDepth);
  EXPECT_FALSE(prepareHtml(html).usable);
}

// ----- selectors --------------------------------------------------------------------------------

struct SelectorCase {
  const char* name;
  QString selector;
  bool kept;
};

class SelectorShape : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(SelectorShape, KeepsWhatTheEngineMatchesQuickly) {
  EXPECT_EQ(css::safeSelector(GetParam().selector).has_value(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, SelectorShape,
    ::testing::Values(
        SelectorCase{"a framework's longest", u"table.button.hollow.success table tr td a:hover"_s, true},
        SelectorCase{"children", u"table.body .collapse > tbody > tr > .column"_s, true},
        SelectorCase{"a list", u"h1, h2, h3, h4, h5, h6"_s, true},
        SelectorCase{"a negation", u"td:not(.x)"_s, true},
        SelectorCase{"siblings", u"p + .stat ~ span"_s, true},
        SelectorCase{"too many compounds", u"a"_s + repeated(u" b"_s, 8), false},
        SelectorCase{"too many selectors", repeated(u"a,"_s, 32) + u"b"_s, false},
        SelectorCase{"a compound too long", u"a"_s + repeated(u".c"_s, 70), false},
        SelectorCase{"negations nested", u"a:not(b:not(c))"_s, false},
        SelectorCase{"combinators doubled", u"a > > b"_s, false},
        SelectorCase{"a leading combinator", u"> b"_s, false}),
    [](const auto& info) { return caseName(info.param.name); });

// Real mail's sheets keep every rule: the bounds lie far beyond what a framework writes.
TEST(SelectorShape, AFrameworksSheetKeepsEveryRule) {
  const QString sheet =
      u"table.body .columns .column td a:visited{color:#000}"
      u"table.button.small-expanded table tr td a{color:#fff}"
      u"p + .stat{margin:0}"
      u"@media only screen and (max-width: 596px){table.body .collapse > tbody > tr > .column{display:table-cell !important}}"_s;
  const QString body = repeated(
      u"<table class=\"body\"><tr><td class=\"columns\"><table class=\"button small-expanded\">"
      u"<tr><td><table><tr><td><a href=\"#\">Go</a><p class=\"stat\">1</p></td></tr></table></td>"
      u"</tr></table></td></tr></table>"_s, 200);
  const PreparedHtml prepared = prepareHtml(u"<style>"_s + sheet + u"</style>"_s + body);
  ASSERT_TRUE(prepared.usable);
  for (const auto& selector : {u"table.body .columns .column td a:visited"_s,
                               u"table.button.small-expanded table tr td a"_s, u"p + .stat"_s,
                               u"table.body .collapse > tbody > tr > .column"_s})
    EXPECT_TRUE(prepared.html.contains(selector)) << selector.toStdString();
}

// ----- memory -------------------------------------------------------------------------------------

// The estimate of the engine's tree holds what the allocator gives it: a body of many words or
// many elements takes no more than the pre-pass counts for it.
TEST(LayoutMemory, TheEngineTakesNoMoreThanTheEstimate) {
  struct Case {
    QString html;
    double elements, words;
  };
  for (const Case& c : {Case{repeated(u"word "_s, 20'000), 0, 40'000},
                        Case{repeated(u"<br>"_s, 20'000), 20'000, 0},
                        Case{repeated(u"<p>a b</p>"_s, 5'000), 5'000, 15'000}}) {
    const PreparedHtml prepared = prepareHtml(c.html);
    ASSERT_TRUE(prepared.usable);
    const auto [layout, taken] = measuredLayout(prepared);
    EXPECT_LE(taken, c.elements * kLayoutBytesPerElement + c.words * kLayoutBytesPerWord + 4e6)
        << c.html.left(40).toStdString();
    EXPECT_LE(prepared.layoutBytes, HtmlLimits{}.layoutBytesBudget);
  }
}

// A word or blank of a long text takes about a kilobyte of the engine's tree and of what the
// layout keeps of it, not the two the engine's own properties for each text made of it: the
// texts of a paragraph share theirs, and the layout keeps only what a reader is shown.
TEST(LayoutMemory, AWordOfALongTextTakesAboutAKilobyte) {
  struct Case {
    QString html;
    double most;  // bytes a word or blank, the paragraph's tags included
  };
  for (const Case& c :
       {Case{repeated(u"word "_s, 20'000), 1536},
        Case{repeated(u"<p>Some <b>bold</b> words, <i>a few</i> more and <a href=\"https://a."
                      u"example/\">a link</a> in a paragraph.</p>"_s, 2'000), 2048}}) {
    const PreparedHtml prepared = prepareHtml(c.html);
    ASSERT_TRUE(prepared.usable);
    const auto [layout, taken] = measuredLayout(prepared);
    const double words = double(layout->textRuns().size());
    ASSERT_GT(words, 20'000);
    EXPECT_LT(taken / words, c.most) << c.html.left(40).toStdString();
  }
}

// A frozen layout keeps a few hundred bytes of a word or blank (its drawing, what a reader is
// shown of it) and nothing of the engine's tree, its paragraphs' tags included.
TEST(LayoutMemory, AFrozenLayoutKeepsAFewHundredBytesAWord) {
  for (const QString& html :
       {repeated(u"word "_s, 20'000),
        repeated(u"<p>Some <b>bold</b> words, <i>a few</i> more and <a href=\"https://a."
                 u"example/\">a link</a> in a paragraph.</p>"_s, 2'000)}) {
    const PreparedHtml prepared = prepareHtml(html);
    ASSERT_TRUE(prepared.usable);
    const double before = allocatedBytes();
    auto layout = std::make_unique<HtmlLayout>(prepared.html, plainLook(), QList<SlotBox>{});
    layout->render(600);
    const double live = allocatedBytes() - before;
    layout->freeze();
    const double kept = allocatedBytes() - before;
    const double words = double(layout->textRuns().size());
    ASSERT_GT(words, 20'000);
    EXPECT_LT(kept / words, 400) << html.left(40).toStdString();
    EXPECT_LT(kept, live / 3) << html.left(40).toStdString();
  }
}

// A tag's parsed styles go once the document is computed (its computed properties hold them),
// and a new style builds them again: a tag of a few declarations takes about 4 KB of the engine
// and the layout, where its parsed styles made it nearly 5, and a rule of the mail's sheet that
// starts to hold in a narrower pane still reaches every tag, and stops again in a wider one.
TEST(LayoutMemory, ATagsParsedStylesGoOnceComputed) {
  const QString tags = repeated(
      u"<p class=\"c\" style=\"color:#123456;margin:0 0 4px;padding:2px 4px;font-family:Arial,"
      u"Helvetica,sans-serif;font-size:14px;line-height:20px;border-bottom:1px solid #cccccc\">"
      u"<span style=\"font-weight:bold;text-decoration:underline\">a</span></p>"_s, 2'000);
  const PreparedHtml prepared =
      prepareHtml(u"<style>@media (max-width:500px){p.c{text-indent:40px}}</style>"_s + tags);
  ASSERT_TRUE(prepared.usable);
  const auto [layout, taken] = measuredLayout(prepared);
  EXPECT_LT(taken / 4'000, 4'400) << "bytes a tag";
  const auto leftOf = [&] { return runOf(layout->textRuns(), u"a"_s)->rect.left(); };
  ASSERT_TRUE(runOf(layout->textRuns(), u"a"_s));
  const double wide = leftOf();
  layout->render(400);
  EXPECT_NEAR(leftOf(), wide + 40, 1) << "the narrow pane's rule";
  layout->render(600);
  EXPECT_NEAR(leftOf(), wide, 1);
}

// A body past the memory bound goes to the text view before the engine takes anything.
TEST(LayoutMemory, ABodyPastTheBoundTakesNothingOfTheEngine) {
  const QString words = repeated(u"word "_s, 200'000);
  const double before = allocatedBytes();
  double most = 0;
  {
    HtmlMailBody body(words, handled);
    // Measured while it is prepared elsewhere, until it is refused.
    EXPECT_TRUE(spinUntil([&] {
      most = std::max(most, allocatedBytes() - before);
      return !body.isUsable();
    }, std::chrono::minutes(2)));
    EXPECT_EQ(body.layout(), nullptr);
  }
  EXPECT_LT(most, 64e6);
}

// ----- layout threads -----------------------------------------------------------------------------

QString largeBody() { return repeated(u"<p>Item of the week, with a few words to it.</p>"_s, 7'000); }

// Both layout threads held by jobs that wait for `release`.
struct HeldThreads {
  HeldThreads() {
    for (int i = 0; i < 2; ++i) runOnLayoutThread([this] {
      ++running;
      release.acquire();
    });
    EXPECT_TRUE(QTest::qWaitFor([this] { return running.load() == 2; }, 60'000));
  }
  ~HeldThreads() { release.release(2); }
  QSemaphore release;
  std::atomic<int> running = 0;
};

TEST(LayoutThreads, ABodyClosedBeforeItsTurnTakesNoLayout) {
  ASSERT_GT(largeBody().size(), kPreparedAsideAbove);
  const int before = HtmlLayout::made();
  {
    HeldThreads held;
    auto body = std::make_unique<HtmlMailBody>(largeBody(), handled);
    body->resize(600, 400);
    EXPECT_FALSE(body->isComplete());
    body.reset();  // closed while its job waits
  }
  // Both threads free again at once: the closed body's job, queued before, has ended.
  { HeldThreads after; }
  EXPECT_EQ(HtmlLayout::made(), before) << "the closed body was laid out";
  // A later body still gets its layout: the closed one's job was skipped, not stuck.
  HtmlMailBody later(largeBody() + u"<p>Later</p>"_s, handled);
  later.resize(600, 400);
  ASSERT_TRUE(spinUntil([&] { return later.isComplete(); }, std::chrono::minutes(5)));
  EXPECT_GT(HtmlLayout::made(), before);
}

// Stopping is for good, so it runs in a process of its own: the tests after it still get threads.
TEST(LayoutThreads, StoppingDropsWhatWaitsAndLetsTheApplicationEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> ran = false;
        auto held = std::make_unique<HeldThreads>();
        runOnLayoutThread([&] { ran = true; });  // waits behind the two held jobs
        // The held jobs end once the threads are told to stop; stopping waits for them.
        std::thread releaser([&] {
          while (!layoutThreadsStopped()) std::this_thread::yield();
          held->release.release(2);
        });
        stopLayoutThreads();
        releaser.join();
        if (ran) std::_Exit(2);  // a job that waited ran
        runOnLayoutThread([&] { ran = true; });
        if (ran) std::_Exit(3);  // a job after the stop ran
        held.reset();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A body over the window thread's share of layout work goes to a layout thread, however few
// characters it has; an ordinary one is laid out at once.
TEST(LayoutThreads, ABodyOfMuchWorkIsLaidOutElsewhere) {
  const QString sheet = u"<style>"_s + repeated(u".a .b .c td{color:#111}"_s, 1) + u"</style>"_s;
  QString rules;
  for (int i = 0; i < 1'500; ++i) rules += u"p.c"_s + QString::number(i) + u" span{color:#222}"_s;
  const QString heavy = u"<style>"_s + rules + u"</style>"_s + repeated(u"<p><span>x</span> y</p>"_s, 3'000);
  ASSERT_LT(heavy.size(), kPreparedAsideAbove);
  const PreparedHtml prepared = prepareHtml(heavy);
  ASSERT_TRUE(prepared.usable);
  EXPECT_GT(prepared.layoutWork, kLaidOutAsideAbove);
  HtmlMailBody body(heavy, handled);
  body.resize(600, 400);
  EXPECT_FALSE(body.isComplete());
  ASSERT_TRUE(spinUntil([&] { return body.isComplete(); }, std::chrono::minutes(5)));
  EXPECT_TRUE(laidOutText(body).contains(u"x"_s));

  const QString ordinary = sheet + repeated(u"<p>Hello <b>there</b></p>"_s, 200);
  EXPECT_LT(prepareHtml(ordinary).layoutWork, kLaidOutAsideAbove);
  HtmlMailBody small(ordinary, handled);
  small.resize(600, 400);
  EXPECT_TRUE(small.isComplete());
}

}  // namespace
}  // namespace qp::test::body_bounds
