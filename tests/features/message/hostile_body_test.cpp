// Mail bodies written to hurt: lengths that would run the layout past what it can hold, end tags
// that close nothing, text nobody can see inside a link, a flood of images, and the bodies too
// large to lay out at all.

#include "features/message/body/html_prepass.h"
#include "features/message/link_opening.h"
#include "features/message/body/message_body.h"
#include "features/message/thread_entry.h"
#include "fakeserver/fake_server.h"
#include "helpers/await.h"
#include "helpers/click_text.h"
#include "helpers/screenshot.h"
#include "html_body_probe.h"
#include "message_fixture.h"
#include "platform/ui/text_label.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// The body as the reading pane shows it, laid out at 720 px; its document's height.
qreal laidOutHeight(HtmlMailBody& body) {
  // Turned off before the first layout, so no image request can go out and change the height
  // later.
  body.setNetworkImagesEnabled(false);
  body.resize(720, 400);
  // Grabbing renders the widget although it was never shown. The narrow strip keeps the picture
  // small however tall the body is.
  body.grab(QRect(0, 0, 720, 200));
  // A body of much work is laid out on a layout thread.
  EXPECT_TRUE(spinUntil([&] { return body.isComplete(); }, std::chrono::minutes(2)));
  // Meaningful once the body is complete; before that a layout may still be under way.
  return body.documentSize().height();
}

// ----- lengths ------------------------------------------------------------------------------

struct LengthCase {
  const char* name;
  QString html;
  qreal maxHeight;  // what the body may take at most once its lengths are clamped
};

class HostileLengths : public ::testing::TestWithParam<LengthCase> {};

// Two heights are bounded here: that of the laid-out document by the case, and that of the widget
// by its own fixed maximum. The lower bound of 0 catches a body that was dropped instead of
// clamped.
TEST_P(HostileLengths, LayOutToASaneHeight) {
  const auto& c = GetParam();
  HtmlMailBody body(c.html, handled);
  ASSERT_TRUE(body.isUsable());
  const qreal height = laidOutHeight(body);
  EXPECT_GT(height, 0);
  EXPECT_LE(height, c.maxHeight) << body.prepared().html.left(300).toStdString();
  EXPECT_LE(body.height(), HtmlMailBody::kMaxHeight);
}

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

// The bound of 4200 follows from a clamp at 2000: padding above and below takes 4000, which leaves
// 200 for the line itself. The cases at 400 are those whose huge value must not add height on that
// scale. The last three need a limit on the sum: 8,000 paragraphs with 2000 above and below would
// come to 32,000,000, but may take 400,000.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HostileLengths,
    ::testing::Values(
        LengthCase{"cellpadding 1e8", u"<table cellpadding=\"100000000\"><tr><td>x</td></tr></table>"_s, 4200},
        LengthCase{"cellpadding 1e7", u"<table cellpadding=\"10000000\"><tr><td>x</td></tr></table>"_s, 4200},
        LengthCase{"cellpadding 1e6", u"<table cellpadding=\"1000000\"><tr><td>x</td></tr></table>"_s, 4200},
        LengthCase{"cellspacing 1e8", u"<table cellspacing=\"100000000\"><tr><td>x</td></tr></table>"_s, 4200},
        LengthCase{"border 1e8", u"<table border=\"100000000\"><tr><td>x</td></tr></table>"_s, 4200},
        LengthCase{"cell padding 1e8", u"<table><tr><td style=\"padding:100000000px\">x</td></tr></table>"_s, 4200},
        LengthCase{"line height 1e8", u"<p style=\"line-height:100000000px\">x</p>"_s, 400},
        LengthCase{"line height factor", u"<p style=\"line-height:100000000\">x</p>"_s, 400},
        // One line of the largest type kept, with its paragraph's margins of 1 em.
        LengthCase{"font size 1e8", u"<p style=\"font-size:100000000px\">x</p>"_s, 700},
        LengthCase{"font size in pt", u"<p style=\"font-size:99999999pt\">x</p>"_s, 700},
        LengthCase{"margin 1e9", u"<p style=\"margin:1000000000px 0\">x</p>"_s, 4200},
        LengthCase{"margin exponent", u"<p style=\"margin-top:1e9px\">x</p>"_s, 400},
        LengthCase{"height 1e8", u"<div style=\"height:100000000px\">x</div>"_s, 4200},
        LengthCase{"cell height 1e8", u"<table><tr><td height=\"100000000\">x</td></tr></table>"_s, 4200},
        LengthCase{"width 1e8", u"<table width=\"100000000\"><tr><td>x</td></tr></table>"_s, 400},
        LengthCase{"colspan 1e6", u"<table><tr><td colspan=\"1000000\">x</td></tr></table>"_s, 400},
        LengthCase{"image 1e8 high", u"<img src=\"https://cdn.example/a.png\" width=\"10\" height=\"100000000\">"_s, 4200},
        // Each length sane, but together past what a layout can hold.
        LengthCase{"many paddings", repeated(u"<p style=\"padding:2000px\">x</p>"_s, 8'000), 400'000},
        LengthCase{"many padded rows",
                   u"<table cellpadding=\"2000\" cellspacing=\"2000\">"_s +
                       repeated(u"<tr><td>x</td></tr>"_s, 10'000) + u"</table>"_s,
                   800'000},
        LengthCase{"much large type",
                   u"<p style=\"font-size:200px;line-height:200px\">"_s +
                       repeated(u"a "_s, 100'000) + u"</p>"_s,
                   HtmlMailBody::kMaxHeight}),
    [](const auto& info) { return caseName(info.param.name); });

// One table mixes lengths that must survive with ones that must not, so a clamp that reaches too
// far shows up as well. Cell spacing of 100000000 becomes 2000, a width of 250% becomes 100%, and
// a margin of -5px becomes 0px.
TEST(HostileLengthsPrepass, KeepsSaneLengthsAsWrittenAndClampsTheRest) {
  const PreparedHtml prepared = prepareHtml(
      u"<table width=\"600\" cellpadding=\"8\" cellspacing=\"100000000\" border=\"1\">"
      u"<tr><td width=\"50%\" height=\"40.5\" style=\"padding:10px 20px;font-size:14px;"
      u"line-height:150%;margin:-5px\">a</td><td width=\"250%\" style=\"padding:3em;"
      u"font-size:2em;width:calc(100% - 1px)\">b</td></tr></table>"_s);
  ASSERT_TRUE(prepared.usable);
  const QString& html = prepared.html;
  // The table's cell padding goes on each cell, for the engine to read below the cell's own
  // style; lengths in em stay relative, clamped.
  for (const auto& kept : {u"width=\"600\""_s, u"cellspacing=\"2000\""_s, u"border=\"1\""_s,
                           u"width=\"50%\""_s, u"height=\"40.5\""_s,
                           u"cellpadding=\"8\" style=\"padding:10px 20px"_s, u"font-size:14px"_s,
                           u"line-height:150%"_s, u"margin:0px"_s, u"width=\"100%\""_s,
                           u"cellpadding=\"8\" style=\"padding:3em"_s, u"font-size:2em"_s}) {
    EXPECT_TRUE(html.contains(kept)) << kept.toStdString() << " in " << html.toStdString();
  }
  // A calc() length is dropped, not worked out.
  EXPECT_FALSE(html.contains(u"calc"_s));
}

TEST(TableWork, DeepTablesAroundMuchTextNestLessDeeply) {
  const auto nested = [](int depth, const QString& inside) -> QString {
    // Builds depth tables of one cell, each inside the last, with the content in the innermost.
    return repeated(u"<table><tr><td>"_s, depth) + inside + repeated(u"</td></tr></table>"_s, depth);
  };
  // A short newsletter keeps its tables; the same depth around much text is laid out shallower.
  const PreparedHtml small = prepareHtml(nested(4, u"<p>Hello</p>"_s));
  // Little text makes the nesting cheap, so all four levels stay.
  EXPECT_EQ(small.html.count(u"<table"_s), 4);
  const PreparedHtml large =
      prepareHtml(nested(8, repeated(u"word word word word word word word word<br>"_s, 3000)));
  ASSERT_TRUE(large.usable);
  // The eight levels hold 3000 lines of text. At most three tables may remain.
  EXPECT_LE(large.html.count(u"<table"_s), 3) << "each level lays the text out again";
  // Flattening may remove table tags but no text: 8 words in 3000 lines make 24,000.
  EXPECT_EQ(large.html.count(u"word"_s), 8 * 3000);
}

// ----- end tags that close nothing ----------------------------------------------------------

struct DepthCase {
  const char* name;
  QString html;
  // Whether the pre-pass accepts the body, which here comes down to whether its depth stays within
  // the limit.
  bool usable;
};

class OpenElementDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(OpenElementDepth, CountsWhatTheParserKeepsOpen) {
  const auto& c = GetParam();
  // Keeps the two limits apart: a body over the size cap would be refused for its length and say
  // nothing about depth.
  ASSERT_LE(c.html.size(), HtmlLimits{}.maxInputChars) << "under the size cap";
  // The result is compared with the limit and not with an exact depth, so a case need not state
  // how deep it goes.
  const int depth = openElementDepth(c.html, HtmlLimits{}.maxTagDepth);
  EXPECT_EQ(depth <= HtmlLimits{}.maxTagDepth, c.usable) << depth;
  // The pre-pass must reach the same verdict as the count alone.
  EXPECT_EQ(prepareHtml(c.html).usable, c.usable);
}

// In the refused bodies each repeat leaves an element open. In the first, </x> matches nothing, so
// 27,777 repeats leave as many divs open; a slash does not close a div, and an end tag inside a
// quoted value, comment or script is plain text. In the accepted ones the depth returns to where
// it was: </div> closes the span and b inside it too, a slash does close a path in svg, and img,
// br and hr never stay open.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OpenElementDepth,
    ::testing::Values(
        DepthCase{"stray end tags", repeated(u"<div></x>"_s, 27'777), false},
        DepthCase{"stray end tags in lists", repeated(u"<ul></x>"_s, 27'777), false},
        DepthCase{"stray end tags in links", repeated(u"<a><div></x>"_s, 20'000), false},
        DepthCase{"self-closing divs", repeated(u"<div/>"_s, 30'000), false},
        DepthCase{"end tag in a quoted value", repeated(u"<div><p title='></div>'>"_s, 5'000), false},
        DepthCase{"end tag in a comment", repeated(u"<div><!-- </div> -->"_s, 5'000), false},
        DepthCase{"end tag in a script", repeated(u"<div><script></div></script>"_s, 5'000), false},
        DepthCase{"end tag behind a table", repeated(u"<div><table></div>"_s, 5'000), false},
        DepthCase{"end of a link left open by a block", repeated(u"<b><div></b>"_s, 5'000), false},
        DepthCase{"closed paragraphs", repeated(u"<p>x</p>"_s, 20'000), true},
        DepthCase{"closed links", repeated(u"<a href=\"#\">x</a><br>"_s, 10'000), true},
        DepthCase{"end tags closing their parents", repeated(u"<div><span><b>x</div>"_s, 10'000), true},
        DepthCase{"an icon drawn in svg", u"<svg>"_s + repeated(u"<path d=\"M0 0\"/>"_s, 5'000) + u"</svg>"_s, true},
        DepthCase{"void tags", repeated(u"<img alt=x><br><hr>"_s, 10'000), true}),
    [](const auto& info) { return caseName(info.param.name); });

// ----- text nobody sees ---------------------------------------------------------------------

struct HiddenCase {
  const char* name;
  // Set between the anchor's tags, so a case may hide text, split the address or add an image.
  QString link;  // the inside of an anchor to evil.example that shows "www.bank.example"
  // The link's text as the body reads it, with the alts of the images it draws.
  QString text = u"www.bank.example"_s;
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second test base.
class InvisibleLinkText : public MessageFixture, public ::testing::WithParamInterface<HiddenCase> {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    // The link handler below uses the fixture's window and scope, so the application is started
    // before each case.
    start(1);
  }
};

TEST_P(InvisibleLinkText, IsLeftOutOfTheBodyAndTheLinkCheck) {
  const QString html = u"<p>Dear customer, <a href=\"https://evil.example/login\">"_s +
                       GetParam().link + u"</a></p>"_s;
  // The body gets the real link opening as its handler, so the click below runs the same check of
  // shown text against address as a click by a reader.
  auto body = std::make_unique<HtmlMailBody>(html, [this](const QString& address, const auto& text) {
    return openMailLink(window.get(), scope(), address, text);
  });
  body->resize(500, 200);
  body->show();
  // The click needs a window that is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(body.get()));
  const QString shown = laidOutText(*body);
  // In the cases that hide a word, that word is "secure". The split cases contain no such word and
  // rest on the link text below.
  EXPECT_FALSE(shown.contains(u"secure"_s)) << shown.toStdString();
  ASSERT_EQ(body->prepared().links.size(), 1);
  EXPECT_EQ(body->linkTextOf(0), GetParam().text);

  clickWord(*body, u"bank"_s);
  const QStringList texts = dialogTexts();
  EXPECT_TRUE(texts.contains(u"The link shows"_s)) << texts.join(u" | ").toStdString();
  EXPECT_TRUE(texts.contains(u"www.bank.example"_s));
  pressInOverlay(u"Cancel"_s);
  // Cancelling must leave the address unopened.
  EXPECT_TRUE(launched.isEmpty());
}

// The tricks hide by colour, by opacity, by type size or in the alt of an image. Where the alt is
// "Open" it stands before the visible address, so counting it would give "Openwww.bank.example",
// which hides that the link shows an address. Those cases spell out the expected text although it
// equals the default.
INSTANTIATE_TEST_SUITE_P(
    Tricks, InvisibleLinkText,
    ::testing::Values(
        // Read as the reader reads it: an inline tag or an image without alt joins the text.
        HiddenCase{"split by a word break", u"www.bank.<wbr>example<span style=\"color:transparent\"> secure</span>"_s},
        HiddenCase{"split by an abbreviation", u"www.<abbr>bank</abbr>.example"_s},
        HiddenCase{"split by an image without alt",
                   u"www.bank.<img src=\"http://127.0.0.1:9/a.png\">example"_s},
        HiddenCase{"transparent", u"www.bank.example<span style=\"color:transparent\"> secure</span>"_s},
        HiddenCase{"rgba alpha 0", u"www.bank.example<span style=\"color: rgba(10, 20, 30, 0)\"> secure</span>"_s},
        HiddenCase{"hsla alpha 0", u"www.bank.example<span style=\"color:hsla(0,0%,0%,0)\"> secure</span>"_s},
        HiddenCase{"opacity 0", u"www.bank.example<span style=\"opacity:0\"> secure</span>"_s},
        HiddenCase{"nearly no opacity", u"www.bank.example<span style=\"opacity:.01\"> secure</span>"_s},
        HiddenCase{"colour of its background",
                   u"www.bank.example<span style=\"color:#123456;background-color:#123456\"> secure</span>"_s},
        HiddenCase{"colour of its background in the shorthand",
                   u"www.bank.example<span style=\"color:#123456;background:#123456 "
                   u"url(http://127.0.0.1:9/bg.png) no-repeat\"> secure</span>"_s},
        HiddenCase{"white font on the page", u"www.bank.example<font color=\"#ffffff\"> secure</font>"_s},
        HiddenCase{"white by name", u"www.bank.example<span style=\"color:white !important\"> secure</span>"_s},
        HiddenCase{"one pixel type", u"www.bank.example<span style=\"font-size:1px\"> secure</span>"_s},
        HiddenCase{"under a pixel in pt", u"www.bank.example<span style=\"font-size:0.5pt\"> secure</span>"_s},
        HiddenCase{"image alt in one pixel type",
                   u"www.bank.example<span style=\"font-size:1px\"><img src=\"http://127.0.0.1:9/a.png\" "
                   u"alt=\"secure\"></span>"_s},
        HiddenCase{"alt of a tracking pixel",
                   u"www.bank.example<img src=\"http://127.0.0.1:9/p.gif\" width=\"1\" height=\"1\" "
                   u"alt=\"secure\">"_s},
        HiddenCase{"alt of a held-back pixel",
                   u"www.bank.example<img data-zn-blocked-src=\"https://t.example/p.gif\" width=\"2\" "
                   u"alt=\"secure\">"_s},
        HiddenCase{"alt of a small placeholder, which shows only its icon",
                   u"www.bank.example<img data-zn-blocked-src=\"https://t.example/i.png\" width=\"40\" "
                   u"alt=\"secure\">"_s},
        HiddenCase{"alt of an image with no web source",
                   u"www.bank.example<img src=\"cid:part1\" alt=\"secure\">"_s},
        // However an image is sized, the text without its alt is what a reader may take it for.
        HiddenCase{"alt of a pixel sized in css",
                   u"<img src=\"http://127.0.0.1:9/p.gif\" style=\"width:1px;height:1px\" "
                   u"alt=\"Open\">www.bank.example"_s,
                   u"www.bank.example"_s},
        HiddenCase{"alt of a pixel sized in px",
                   u"<img src=\"http://127.0.0.1:9/p.gif\" width=\"1px\" height=\"1px\" "
                   u"alt=\"Open\">www.bank.example"_s,
                   u"www.bank.example"_s},
        HiddenCase{"alt of a remote image with no size",
                   u"<img src=\"http://127.0.0.1:9/p.gif\" alt=\"Open\">www.bank.example"_s,
                   u"www.bank.example"_s},
        HiddenCase{"alt of a held-back image sized in css",
                   u"<img data-zn-blocked-src=\"https://t.example/p.gif\" "
                   u"style=\"width:1px;height:1px\" alt=\"Open\">www.bank.example"_s,
                   u"www.bank.example"_s}),
    [](const auto& info) { return caseName(info.param.name); });

TEST(InvisibleText, VisibleTextOnItsOwnBackgroundStays) {
  // White on a dark cell inside a white-text table (its colour set in any of three ways), and
  // dark text inside white: all shown.
  const QString html =
      u"<table style=\"color:#ffffff\"><tr><td bgcolor=\"#202020\">On dark</td></tr></table>"
      u"<table><tr><td style=\"background-color:#222;color:#fff\">In its style</td>"
      u"<td style=\"background: #222 none;color:#fff\">In the shorthand</td></tr></table>"
      u"<div style=\"color:#fff\"><p style=\"color:#333\">Back to dark</p>Gone</div>"
      u"<p style=\"color:rgba(0,0,0,0.6)\">Half see-through</p>"_s;
  const PreparedHtml prepared = prepareHtml(html);
  ASSERT_TRUE(prepared.usable);
  // The shorthand's colour is drawn as the cell's own.
  EXPECT_EQ(prepared.html.count(u"background-color:#222;"_s), 2) << prepared.html.toStdString();
  // The body runs its own pre-pass on the same source, so this part checks what is laid out and
  // the part above checks the rewritten HTML.
  HtmlMailBody body(html, handled);
  body.resize(600, 300);
  const QString shown = laidOutText(body);
  for (const auto& text : {u"On dark"_s, u"In its style"_s, u"In the shorthand"_s,
                           u"Back to dark"_s, u"Half see-through"_s})
    EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.toStdString();
  // This text takes white from its div and has no background of its own, so it is white on the
  // page. The paragraph before it sets a darker colour and stays.
  EXPECT_FALSE(shown.contains(u"Gone"_s)) << shown.toStdString();
}

TEST(InvisibleText, ThePageTheBodyIsDrawnOnCountsAsWhatTextIsDrawnOn) {
  const PreparedHtml prepared =
      prepareHtml(u"<p><span style=\"color:#FAFAF7\">Page</span> shown</p>"_s);
  // Lays out the same prepared HTML on a page of the given colour. The pre-pass has run just once,
  // before either page is known, so hiding text in the page's colour has to happen in the layout.
  const auto shownOn = [&](const QColor& page) {
    LayoutLook look;
    look.page = page;
    HtmlLayout layout(prepared.html, look, {});
    layout.render(400);
    QString text;
    // Runs are joined without a separator, so the spaces come from the runs themselves;
    // simplified() below evens them out.
    for (const TextRun& run : layout.textRuns()) text += run.text;
    return text;
  };
  // The span has exactly the page's colour here and disappears; on the dark page below the same
  // span is readable and stays.
  EXPECT_EQ(shownOn(QColor(0xFA, 0xFA, 0xF7)).simplified(), u"shown"_s);
  EXPECT_EQ(shownOn(QColor(0x10, 0x10, 0x10)).simplified(), u"Page shown"_s);
}

TEST(CssColor, ReadsTheFormsQtDraws) {
  EXPECT_EQ(cssColor(u"#fff"_s), QColor(Qt::white));
  // Blanks around the value, letter case and a trailing !important do not change the colour.
  EXPECT_EQ(cssColor(u" White !important"_s), QColor(Qt::white));
  EXPECT_EQ(cssColor(u"rgb(255, 0, 0)"_s), QColor(Qt::red));
  EXPECT_EQ(cssColor(u"rgb(100%,0%,0%)"_s), QColor(Qt::red));
  // Full transparency is still a colour that was read, with alpha 0; no value at all is kept for
  // text that is not a colour.
  EXPECT_EQ(cssColor(u"rgba(1,2,3,0)"_s)->alpha(), 0);
  EXPECT_EQ(cssColor(u"transparent"_s)->alpha(), 0);
  // Compared as rgba() because two QColor values differ when one is held as HSL and the other as
  // RGB, even for the same green.
  EXPECT_EQ(cssColor(u"hsl(120, 100%, 50%)"_s)->rgba(), QColor(Qt::green).rgba());
  // Too few parts, parts that are not numbers and unknown names give no colour instead of a
  // guessed one.
  for (const auto& bad : {u""_s, u"rgb(1,2)"_s, u"rgb(a,b,c)"_s, u"nocolour"_s})
    EXPECT_EQ(cssColor(bad), std::nullopt) << bad.toStdString();
}

// ----- in-page targets the pre-pass rewrote -------------------------------------------------

class AnchorTarget : public ::testing::TestWithParam<std::pair<const char*, QString>> {};

// An address that starts with # is turned down by the handler, and the body then has to scroll to
// the target by itself. The 80 filler paragraphs put the target far below the 300 px view, so a
// scroll value above 500 cannot come from a small shift.
TEST_P(AnchorTarget, DeclinedAnchorScrollsToIt) {
  QScrollArea area;
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* body = new HtmlMailBody(
      u"<p><a href=\"#end\">Jump</a></p>"_s + repeated(u"<p>filler</p>"_s, 80) + GetParam().second,
      [](const QString& address, const auto&) { return ready(!address.startsWith(u'#')); });
  // The layout makes the page the parent of the body, and the scroll area takes ownership of the
  // page, so neither needs deleting here.
  column->addWidget(body);
  area.setWidget(page);
  area.setWidgetResizable(true);
  area.resize(400, 300);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  // The pre-pass must still list the name after rewriting the element that carried it.
  EXPECT_TRUE(body->prepared().anchors.contains(u"end"_s));
  bool declined = false;
  QObject::connect(body, &HtmlMailBody::linkHandled, body,
                   [&](const QString&, bool isHandled) { declined = !isHandled; });
  clickWord(*body, u"Jump"_s);
  // The handler's answer arrives through a signal, so the scroll bar is read after it has come.
  ASSERT_TRUE(spinUntil([&] { return declined; }));
  EXPECT_GT(area.verticalScrollBar()->value(), 500);
}

// The targets differ in what becomes of their element: one is turned into another block, one is
// unwrapped so that its tag goes, one has no content to stand at, and a cell and a paragraph carry
// the id themselves.
INSTANTIATE_TEST_SUITE_P(
    Targets, AnchorTarget,
    ::testing::Values(std::pair{"section made a block", u"<section id=\"end\"><p>The end</p></section>"_s},
                      std::pair{"unknown element unwrapped", u"<mark id=\"end\">The end</mark>"_s},
                      std::pair{"empty anchor before text", u"<a name=\"end\"></a><p>The end</p>"_s},
                      std::pair{"table cell", u"<table><tr><td id=\"end\">The end</td></tr></table>"_s},
                      std::pair{"paragraph", u"<p id=\"end\">The end</p>"_s}),
    [](const auto& info) { return caseName(info.param.first); });

// ----- declared sizes -----------------------------------------------------------------------

TEST(DeclaredSizes, DecimalsCountAndATrackingPixelOfHalfAPixelTakesNoSpace) {
  EXPECT_EQ(declaredDimension(u"0.5"_s), 0.5);
  EXPECT_EQ(declaredDimension(u" 40.5 "_s), 40.5);
  // A value that is too large is clamped to the maximum, not rejected.
  EXPECT_EQ(declaredDimension(u"100000000"_s), kMaxLength);
  // Rejected are exponents, a missing digit on either side of the point, a decimal comma and the
  // words for values that are not finite.
  for (const auto& value : {u"1e3"_s, u".5"_s, u"5."_s, u"NaN"_s, u"inf"_s, u"4,5"_s})
    EXPECT_EQ(declaredDimension(value), std::nullopt) << value.toStdString();
  const PreparedHtml pixel =
      prepareHtml(u"<img data-zn-blocked-src=\"x\" width=\"0.5\" height=\"0.5\">After"_s);
  // An image this small gets no entry at all, so no slot is kept for it in the layout.
  EXPECT_TRUE(pixel.images.isEmpty());
  const BlockedImageBox box = blockedImagePlaceholder(40.5, std::nullopt, 500);
  EXPECT_EQ(box.kind, BlockedImageBox::Kind::inlineBox);
  // The box has a whole width: 40.5 becomes 41 and is not cut to 40.
  EXPECT_EQ(box.width, 41);
}

// ----- images in measure --------------------------------------------------------------------

QByteArray picture(const char* format) {
  // A fixed 30 by 10 picture, so a slot of that size later proves that the image itself has been
  // laid out.
  QImage image(30, 10, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

class ImageFlood : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    server.route("GET", u"/img/:n"_s, [](FakeCall& call) {
      const QString n = call.param(0);
      // The name in the address picks the answer: "missing" gives a 404, "ppm" a well-formed
      // picture in a format the body must refuse, and other names a PNG.
      if (n == u"missing") return FakeAnswer::bare(404);
      const bool odd = n == u"ppm";
      return FakeAnswer::raw(200, picture(odd ? "PPM" : "PNG"),
                             {{"Content-Type", odd ? "image/x-portable-pixmap" : "image/png"}});
    });
  }
  QString url(const QString& name) const {
    // Routes are registered without the /api/v1 prefix, but a full address has to carry it.
    return server.serverUrl().toString() + u"/api/v1/img/"_s + name;
  }
  // Counted by the route's pattern, so requests for all names are added together.
  int served() const { return int(server.requestsTo("GET", u"/img/:n"_s).size()); }
  FakeServer server;
};

TEST_F(ImageFlood, LoadsAFewAtATimeAndNoMoreThanTheLiveCap) {
  const int total = HtmlMailBody::kMaxLiveImages + 20;
  QString html;
  // Each image has an address of its own, so no two can share one request.
  for (int i = 0; i < total; ++i) html += u"<img src=\""_s + url(QString::number(i)) + u"\">"_s;
  // Held before the body exists, so the first batch stays unanswered and the number in flight can
  // be read at rest.
  auto gate = server.hold("GET", u"/img/:n"_s);
  HtmlMailBody body(html, handled);
  int most = 0;
  // Sampled at each request the server logs, so a brief rise above the limit during the later
  // loading is noticed too.
  QObject::connect(&server, &FakeServer::requestLogged, &body,
                   [&] { most = std::max(most, body.imagesInFlight()); });
  body.resize(720, 400);
  body.show();
  ASSERT_TRUE(spinUntil([&] { return gate->held() == HtmlMailBody::kImagesInFlight; }));
  // With the first batch unanswered, no further request may have been sent.
  EXPECT_EQ(body.imageRequests(), HtmlMailBody::kImagesInFlight);
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return body.imagesLoaded() == HtmlMailBody::kMaxLiveImages; }, std::chrono::seconds(60)));
  ASSERT_TRUE(spinUntil([&] { return body.imagesInFlight() == 0; }));
  // The 20 images past the cap must not even be asked for.
  EXPECT_EQ(served(), HtmlMailBody::kMaxLiveImages);
  EXPECT_LE(most, HtmlMailBody::kImagesInFlight);
  // The images past the cap keep a placeholder: full width, 64 high.
  ASSERT_TRUE(spinUntil([&] { return body.layout()->slotRects().first().size() == QSizeF(30, 10); }));
  QList<QSizeF> sizes;
  for (const QRectF& slot : body.layout()->slotRects()) sizes << slot.size();
  // Images past the cap still have their slot, so none vanishes from the text.
  ASSERT_EQ(sizes.size(), total);
  EXPECT_EQ(sizes.first(), QSizeF(30, 10));
  EXPECT_EQ(sizes.last().height(), 64);
}

TEST_F(ImageFlood, AFailedOrForbiddenImageSaysItCouldNotBeLoaded) {
  HtmlMailBody body(u"<img src=\""_s + url(u"ok"_s) + u"\"><img src=\""_s + url(u"missing"_s) +
                        u"\"><img src=\""_s + url(u"ppm"_s) + u"\">"_s,
                    handled);
  body.resize(400, 200);
  body.show();
  // Waits for all three outcomes and for the layout, because the slots read below must be the
  // final ones.
  ASSERT_TRUE(spinUntil([&] {
    return body.imagesLoaded() == 1 && !body.imageLabel(1).isEmpty() && !body.imageLabel(2).isEmpty() &&
           body.isComplete();
  }));
  EXPECT_EQ(body.imageLabel(0), QString());
  EXPECT_EQ(body.imageLabel(1), u"Image could not be loaded"_s);
  EXPECT_EQ(body.imageLabel(2), u"Image could not be loaded"_s) << "PPM is no web format";
  // The label travels with the drawing as its tooltip.
  QStringList tips;
  for (const QRectF& slot : body.layout()->slotRects()) {
    // Slots are in document coordinates, so the origin of the document is added to point the mouse
    // within the widget. Moving it there is what sets the tooltip.
    QTest::mouseMove(&body, (slot.center() + body.documentOrigin()).toPoint());
    tips << body.toolTip();
  }
  EXPECT_EQ(tips, (QStringList{QString(), u"Image could not be loaded"_s, u"Image could not be loaded"_s}));
}

TEST_F(ImageFlood, TheRingFollowsTheLoadedFraction) {
  QByteArray big = picture("BMP");  // uncompressed: enough bytes for several chunks
  // The zero bytes follow the finished picture and are there for length: the answer grows past
  // 60,000 bytes and arrives in steps the ring can show.
  big.append(QByteArray(60'000, '\0'));
  server.route("GET", u"/slow"_s, [big](FakeCall&) {
    FakeAnswer answer = FakeAnswer::trickle(big, 10'000, 20);
    return answer;
  });
  HtmlMailBody body(u"<img src=\""_s + server.serverUrl().toString() + u"/api/v1/slow\">"_s, handled);
  body.resize(400, 200);
  body.show();
  // Grabs just the area of the first slot, moved from document to widget coordinates.
  const auto drawn = [&] {
    const QRectF slot = body.layout()->slotRects().value(0);
    return body.grab(slot.translated(body.documentOrigin()).toAlignedRect()).toImage();
  };
  // The layout may not exist yet, so it is tested before drawn() reads its slots.
  ASSERT_TRUE(spinUntil([&] { return body.layout() && !drawn().isNull(); }));
  QList<QImage> rings{drawn()};
  ASSERT_TRUE(spinUntil([&] {
    // Keeps a picture when it differs from the last one kept, so the list counts visible steps and
    // not polls. The drawing is looked at before the end condition, so the final state is taken in
    // as well.
    if (drawn() != rings.last()) rings << drawn();
    // A failure label ends the wait too, so a failed load does not run into the timeout.
    return body.imagesLoaded() == 1 || body.imageLabel(0) != QString();
  }, std::chrono::seconds(30)));
  EXPECT_GE(rings.size(), 3) << "a ring at the start, at least one step of progress, the image";
}

// ----- too large to lay out -----------------------------------------------------------------

class TooLarge : public MessageFixture {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    start(1);
  }
};

// Both fallbacks are tried: with a text part that text is shown, and without one the text is taken
// from the HTML itself.
TEST_F(TooLarge, ShowsTheTextWithALineSayingWhy) {
  // A loaded detail supplies the other fields; the bodies are then replaced in this local copy.
  MessageDetail detail = loadedDetail(u"m000"_s);
  const QString huge = u"<p>Weekly digest</p>"_s +
                       repeated(u"<p>Item of the week</p>"_s, HtmlLimits{}.maxInputChars / 20);
  for (const auto& text : {std::optional<QString>(), std::optional<QString>(u"The text part"_s)}) {
    detail.bodyHtml = huge;
    detail.bodyText = text;
    msg::MessageContent content(scope(), detail);
    content.resize(600, 800);
    auto* note = content.findChild<ui::TextLabel*>(u"formattedTooLarge"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), kFormattedTooLarge.toString());
    // The cast proves which kind of body was chosen: the plain one, not the HTML one.
    auto* body = qobject_cast<PlainTextBody*>(content.body());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->toPlainText().startsWith(text ? *text : u"Weekly digest"_s))
        << body->toPlainText().left(80).toStdString();
    if (!text) writeScreenshot(&content, u"body-too-large"_s);
  }
  // A body that fits shows no such line.
  detail.bodyHtml = u"<p>Small</p>"_s;
  // The same detail with a short HTML body: the note must depend on the body's size and not on a
  // text part being there.
  msg::MessageContent small(scope(), detail);
  EXPECT_EQ(small.findChild<ui::TextLabel*>(u"formattedTooLarge"_s), nullptr);
}

}  // namespace
}  // namespace qp::test
