// The layout on its own, as the benchmark and the fuzz target use it: the mail's style rules
// drawn by our container, the colours links take, and nothing fetched for a style.

#include "core/theme/quillpost_theme.h"
#include "features/message/body/html_layout.h"
#include "features/message/body/html_prepass.h"
#include "helpers/hit_counter.h"
#include "helpers/screenshot.h"
#include "layout_look.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

struct Drawn {
  QImage image;
  QList<DrawnText> texts;
};

// Lays `html` out at `width` and draws all of it on an image, as a benchmark would.
Drawn drawAt(const QString& html, int width = 600) {
  HtmlLayout layout(html, lightLook(), {});
  layout.render(width);
  Drawn drawn;
  drawn.image = QImage(layout.size().expandedTo(QSize(width, 1)), QImage::Format_ARGB32);
  drawn.image.fill(Qt::white);
  QPainter p(&drawn.image);
  layout.draw(p, QRectF(QPointF(), layout.size()), {}, &drawn.texts);
  return drawn;
}

std::optional<DrawnText> find(const QList<DrawnText>& texts, const QString& word) {
  for (const DrawnText& text : texts)
    if (text.text == word) return text;
  return std::nullopt;
}

struct StyleCase {
  const char* name;
  QString html;
  QString word;
  QColor color, background;
};

class StyleRules : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleRules, AreDrawnAsWritten) {
  const auto& c = GetParam();
  const Drawn drawn = drawAt(c.html);
  const auto text = find(drawn.texts, c.word);
  ASSERT_TRUE(text.has_value()) << c.word.toStdString();
  EXPECT_EQ(text->color.name(), c.color.name());
  EXPECT_EQ(text->background.name(), c.background.name());
  // What was recorded is what is on the image.
  const QPoint beside = text->rect.topLeft().toPoint() - QPoint(2, 0);
  if (beside.x() >= 0) {
    EXPECT_EQ(drawn.image.pixelColor(beside).name(), c.background.name());
  }
  writeScreenshot(drawn.image, u"layout-style-"_s + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StyleRules,
    ::testing::Values(
        StyleCase{"ClassRule",
                  u"<style>.box { background: #123456; color: #fafafa; padding: 8px }</style>"
                  u"<div class=\"box\">Styled words</div>"_s,
                  u"Styled"_s, QColor(0xfa, 0xfa, 0xfa), QColor(0x12, 0x34, 0x56)},
        StyleCase{"DescendantOfAnId",
                  u"<style>#hero td p { color: #aa0000 }</style><table id=\"hero\"><tr><td>"
                  u"<p>Sale</p></td></tr></table>"_s,
                  u"Sale"_s, QColor(0xaa, 0, 0), QColor(Qt::white)},
        // The table's own background stays under its cells when their borders collapse.
        StyleCase{"CollapsedBorders",
                  u"<table style=\"border-collapse:collapse;background-color:#222222;width:100%\">"
                  u"<tr><td style=\"color:#ffffff;padding:12px\">Hi John Appleseed!</td></tr></table>"_s,
                  u"Appleseed!"_s, QColor(Qt::white), QColor(0x22, 0x22, 0x22)},
        StyleCase{"MediaRuleForANarrowPane",
                  u"<style>p { color: #000000 } @media only screen and (max-width: 620px) "
                  u"{ p { color: #006600 } }</style><p>Narrow</p>"_s,
                  u"Narrow"_s, QColor(0, 0x66, 0), QColor(Qt::white)}),
    [](const auto& info) { return std::string(info.param.name); });

// A border's colour however the sender writes it, as a function with blanks in it and with
// fractions (a framework's colour functions write them), inline and in the mail's sheet.
struct BorderCase {
  const char* name;
  QString style;
  QColor color;
};

class BorderColours : public ::testing::TestWithParam<BorderCase> {};

TEST_P(BorderColours, AreDrawnAsWritten) {
  const QString inlined =
      u"<div style=\"margin:10px;padding:10px;"_s + GetParam().style + u"\">Framed</div>"_s;
  // Over an earlier border of the same element, as a framework's variants write theirs.
  const QString sheet = u"<style>div { margin:10px;padding:10px } .box { border:2px solid #cbcbcb } "
                        u"div.box { "_s + GetParam().style + u" }</style><div class=\"box\">Framed</div>"_s;
  for (const QString& html : {inlined, sheet}) {
    SCOPED_TRACE(html.toStdString());
    const Drawn drawn = drawAt(prepareHtml(html).html);
    const auto text = find(drawn.texts, u"Framed"_s);
    ASSERT_TRUE(text.has_value());
    // The left border, between the margin and the padding.
    EXPECT_EQ(drawn.image.pixelColor(10, int(text->rect.center().y())).name(), GetParam().color.name());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Borders, BorderColours,
    ::testing::Values(BorderCase{"Hex", u"border:2px solid #0f5f93"_s, QColor(0x0f, 0x5f, 0x93)},
                      BorderCase{"Rgb", u"border:2px solid rgb(15, 95, 147)"_s, QColor(15, 95, 147)},
                      BorderCase{"RgbFractions",
                                 u"border:2px solid rgb(15.3020408163, 95.1387755102, 147.6979591837)"_s,
                                 QColor(15, 95, 148)},
                      BorderCase{"Hsl", u"border-left:2px solid hsl(0, 100%, 50%)"_s, QColor(255, 0, 0)},
                      BorderCase{"ColourOnItsOwn",
                                 u"border-style:solid;border-width:2px;border-color:rgb(15.3, 95.1, 147.7)"_s,
                                 QColor(15, 95, 148)}),
    [](const auto& info) { return std::string(info.param.name); });

// A mail's media queries as the body answers them: a page that is always light, at the pane's
// width, with the media of a <style> element and of its rules both holding.
struct MediaCase {
  const char* name;
  QString html;
  int width;
  QColor color;
};

class MediaRules : public ::testing::TestWithParam<MediaCase> {};

TEST_P(MediaRules, ApplyWhereTheyHold) {
  const PreparedHtml prepared = prepareHtml(GetParam().html);
  ASSERT_TRUE(prepared.usable);
  const Drawn drawn = drawAt(prepared.html, GetParam().width);
  const auto text = find(drawn.texts, u"Scheme"_s);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->color.name(), GetParam().color.name()) << prepared.html.toStdString();
}

const QString kScheme = u"<p>Scheme</p>"_s;

INSTANTIATE_TEST_SUITE_P(
    Queries, MediaRules,
    ::testing::Values(
        MediaCase{"DarkSchemeOnTheLightPage",
                  u"<style>p { color: #000000 } @media (prefers-color-scheme: dark) "
                  u"{ p { color: #eeeeee } }</style>"_s + kScheme,
                  800, QColor(Qt::black)},
        MediaCase{"LightScheme",
                  u"<style>p { color: #000000 } @media (prefers-color-scheme: light) "
                  u"{ p { color: #006600 } }</style>"_s + kScheme,
                  800, QColor(0, 0x66, 0)},
        MediaCase{"NotTheDarkScheme",
                  u"<style>p { color: #000000 } @media not all and (prefers-color-scheme: dark) "
                  u"{ p { color: #006600 } }</style>"_s + kScheme,
                  800, QColor(0, 0x66, 0)},
        MediaCase{"DarkSchemeOfAStyleElement",
                  u"<style>p { color: #000000 }</style>"
                  u"<style media=\"(prefers-color-scheme: dark)\">p { color: #eeeeee }</style>"_s +
                      kScheme,
                  800, QColor(Qt::black)},
        MediaCase{"PhoneRulesInAWidePane",
                  u"<style media=\"all\">p { color: #000000 } @media (max-width: 640px) "
                  u"{ p { color: #aa0000 } }</style>"_s + kScheme,
                  800, QColor(Qt::black)},
        MediaCase{"PhoneRulesInANarrowPane",
                  u"<style media=\"all\">p { color: #000000 } @media (max-width: 640px) "
                  u"{ p { color: #aa0000 } }</style>"_s + kScheme,
                  500, QColor(0xaa, 0, 0)},
        MediaCase{"PrintSheetWithAWideRule",
                  u"<style>p { color: #000000 }</style>"
                  u"<style media=\"print\">@media (min-width: 100px) { p { color: #aa0000 } }"
                  u"</style>"_s + kScheme,
                  800, QColor(Qt::black)}),
    [](const auto& info) { return std::string(info.param.name); });

// How tall a mail's lines stand, as the browser lays the same HTML out (each case measured in
// it): a line break ends its line, so that <br><br> leaves a blank one and a <br> before a
// table a line of its own, while a break at the end of a block adds none.
struct LinesCase {
  const char* name;
  QString html;
  int height;  // in the browser
};

class LaidOutLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LaidOutLines, StandAsTallAsInTheBrowser) {
  const QString html = GetParam().html.contains(u"<body"_s)
                           ? GetParam().html
                           : u"<div style=\"font-size:16px;line-height:20px\">"_s + GetParam().html + u"</div>"_s;
  const PreparedHtml prepared = prepareHtml(html);
  ASSERT_TRUE(prepared.usable);
  HtmlLayout layout(prepared.html, lightLook(), {});
  layout.render(600);
  // A line of text stands a pixel taller here than its line height (the fonts' metrics).
  EXPECT_NEAR(layout.size().height(), GetParam().height, 2) << prepared.html.toStdString();
}

const QString kCell = u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td>"_s;

INSTANTIATE_TEST_SUITE_P(
    Breaks, LaidOutLines,
    ::testing::Values(LinesCase{"OneBreak", u"first<br>second"_s, 40},
                      LinesCase{"TwoBreaksLeaveABlankLine", u"first<br><br>second"_s, 60},
                      LinesCase{"BreakAtTheEnd", u"first<br>"_s, 20},
                      LinesCase{"TwoBreaksAtTheEnd", u"first<br><br>"_s, 40},
                      LinesCase{"BreaksAlone", u"<br><br>"_s, 40},
                      LinesCase{"BreakBeforeATable", u"<br>"_s + kCell + u"cell</td></tr></table>"_s, 40},
                      LinesCase{"BreaksAfterAParagraph", u"<p style=\"margin:0\">first</p><br><br>"_s, 60},
                      LinesCase{"BreaksInACell", kCell + u"<br>cell<br><br></td></tr></table>"_s, 60}),
    [](const auto& info) { return std::string(info.param.name); });

// The body's own type and line height reach its content, as a generator's themes set them.
INSTANTIATE_TEST_SUITE_P(
    BodyStyle, LaidOutLines,
    ::testing::Values(
        LinesCase{"LineHeight",
                  u"<body style=\"margin:0;font-size:16px;line-height:30px\"><p style=\"margin:0\">first</p>"
                  u"<p style=\"margin:0\">second</p></body>"_s,
                  60},
        LinesCase{"TypeSize", u"<body style=\"margin:0;font-size:30px;line-height:2\">first</body>"_s, 60},
        LinesCase{"InACell",
                  u"<body style=\"margin:0;line-height:1.5;font-size:20px;color:#333333\">"_s + kCell +
                      u"cell</td></tr></table></body>"_s,
                  30}),
    [](const auto& info) { return std::string(info.param.name); });

// A line's height from its face as a browser reads it (its `hhea` ascent and descent, each
// rounded, where Qt reads the taller Windows ones of the theme's Roboto): a normal line, and one
// set tighter than its type, whose glyphs hang out of its box by their half of the difference.
// The browser's document counts them too (its scroll height, measured here), the next block
// starts at the line's own height.
const QString kFace = u"font-family:Roboto;"_s;

INSTANTIATE_TEST_SUITE_P(
    LineHeights, LaidOutLines,
    ::testing::Values(
        LinesCase{"NormalOfSmallType",
                  u"<div style=\"font-size:16px;line-height:normal;"_s + kFace + u"\">first<br>second</div>"_s, 38},
        LinesCase{"NormalOfLargeType",
                  u"<div style=\"font-size:40px;line-height:normal;"_s + kFace + u"\">first<br>second</div>"_s, 94},
        LinesCase{"OneAtItsType", u"<div style=\"font-size:40px;line-height:1;"_s + kFace + u"\">Line</div>"_s, 43},
        LinesCase{"TwoLinesOfOne",
                  u"<div style=\"font-size:40px;line-height:1;"_s + kFace + u"\">Line<br>two</div>"_s, 83},
        LinesCase{"HalfItsType", u"<div style=\"font-size:40px;line-height:20px;"_s + kFace + u"\">Line</div>"_s, 33},
        LinesCase{"ThenABlock",
                  u"<div style=\"font-size:40px;line-height:1;"_s + kFace + u"\">Line</div><div>after</div>"_s, 60},
        LinesCase{"InACellThenABlock",
                  kCell + u"<span style=\"font-size:40px;line-height:40px;"_s + kFace +
                      u"\">Line</span></td></tr></table><div>after</div>"_s,
                  60}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty block's margins collapse through it with those before and after it into the
// largest of them, as a generator's empty <h3> between a break and a table has it.
INSTANTIATE_TEST_SUITE_P(
    EmptyBlocks, LaidOutLines,
    ::testing::Values(
        LinesCase{"HeadingBetweenParagraphs",
                  u"<p style=\"margin:0 0 10px\">first</p><h3 style=\"margin:20px 0\"></h3>"
                  u"<p style=\"margin:10px 0 0\">second</p>"_s,
                  60},
        LinesCase{"TwoInARow",
                  u"<p style=\"margin:0\">first</p><div style=\"margin:30px 0\"></div>"
                  u"<div style=\"margin:10px 0\"></div><p style=\"margin:0\">second</p>"_s,
                  70},
        LinesCase{"HeadingAfterABreak",
                  kCell + u"<p style=\"margin:15px 0\">first</p><br><h3></h3>"_s + kCell +
                      u"cell</td></tr></table></td></tr></table>"_s,
                  109},
        LinesCase{"FirstInABlock",
                  u"<p style=\"margin:0\">first</p><div><div style=\"margin:30px 0 10px\"></div>"
                  u"<p style=\"margin:5px 0 0\">second</p></div>"_s,
                  70},
        LinesCase{"FirstInACell",
                  kCell + u"<div style=\"margin:50px 0 20px\"></div>"_s + kCell +
                      u"cell</td></tr></table></td></tr></table>"_s,
                  70},
        // Padding holds them apart.
        LinesCase{"WithPadding",
                  u"<p style=\"margin:0\">first</p><div style=\"margin:30px 0;padding-top:1px\"></div>"
                  u"<p style=\"margin:0\">second</p>"_s,
                  101}),
    [](const auto& info) { return std::string(info.param.name); });

// The `font` shorthand sets type and line height as its longhands do, inline and in a sheet;
// without a line height of its own it sets the type's normal one.
INSTANTIATE_TEST_SUITE_P(
    FontShorthand, LaidOutLines,
    ::testing::Values(
        LinesCase{"Inline", u"<div style=\"font:16px/24px Arial\">first<br>second</div>"_s, 48},
        LinesCase{"InASheet",
                  u"<style>.t { font: 16px/24px Arial }</style><div class=\"t\">first<br>second</div>"_s, 48},
        LinesCase{"WithWeightAndFaces",
                  u"<div style=\"font:bold 20px/30px Georgia, serif\">first<br>second</div>"_s, 60},
        LinesCase{"LineHeightAsAFactor", u"<div style=\"font:italic 20px/1.5 Arial\">first<br>second</div>"_s,
                  60},
        LinesCase{"NormalLineHeight", u"<div style=\"font:20px Arial\">first<br>second</div>"_s, 46}),
    [](const auto& info) { return std::string(info.param.name); });

// The default sheet, after the HTML standard's rendering rules.
TEST(DefaultSheet, ABorderedTableFramesEachOfItsCells) {
  const Drawn drawn = drawAt(
      u"<table border=\"1\" cellspacing=\"8\"><tr><td>left</td><td>right</td></tr></table>"
      u"<table border=\"0\" cellspacing=\"8\" style=\"margin-top:40px\"><tr><td>plain</td>"
      u"</tr></table>"_s);
  const auto cell = find(drawn.texts, u"right"_s);
  const auto plain = find(drawn.texts, u"plain"_s);
  ASSERT_TRUE(cell && plain);
  // The cell's own border, a pixel or two left of its text, between it and the spacing.
  const auto inked = [&](const QRectF& text, int from, int to) {
    for (int x = int(text.left()) - from; x >= int(text.left()) - to && x >= 0; --x) {
      if (drawn.image.pixelColor(x, int(text.center().y())) != QColor(Qt::white)) return true;
    }
    return false;
  };
  EXPECT_TRUE(inked(cell->rect, 1, 4));
  EXPECT_FALSE(inked(plain->rect, 1, 4));
  writeScreenshot(drawn.image, u"layout-bordered-table"_s);
}

TEST(DefaultSheet, ARightToLeftRowStartsAtTheRight) {
  const PreparedHtml prepared = prepareHtml(
      u"<table dir=\"rtl\" width=\"600\"><tr><td>first</td><td>second</td></tr>"
      u"<tr><td colspan=\"2\"><p>words</p></td></tr></table>"
      u"<table width=\"600\"><tr><td>left</td><td>right</td></tr></table>"_s);
  const Drawn drawn = drawAt(prepared.html, 600);
  const auto first = find(drawn.texts, u"first"_s), second = find(drawn.texts, u"second"_s);
  const auto words = find(drawn.texts, u"words"_s);
  const auto left = find(drawn.texts, u"left"_s), right = find(drawn.texts, u"right"_s);
  ASSERT_TRUE(first && second && words && left && right);
  EXPECT_GT(first->rect.left(), second->rect.left());
  EXPECT_GT(words->rect.left(), 400);
  EXPECT_LT(left->rect.left(), right->rect.left());
}

struct LinkCase {
  const char* name;
  QString html;
  QColor background;
  QColor expected;  // invalid: the light theme's primary
  double minContrast = kLinkContrast;
};

class LinkColours : public ::testing::TestWithParam<LinkCase> {};

// Links take the theme's primary where it reads; a button keeps its own label where only that
// reads on it.
TEST_P(LinkColours, ReadOnWhatIsUnderThem) {
  const auto& c = GetParam();
  const Drawn drawn = drawAt(c.html);
  const auto link = find(drawn.texts, u"Confirm"_s);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->background.name(), c.background.name());
  const QColor expected = c.expected.isValid() ? c.expected : QuillpostTheme::light().colors.primary;
  EXPECT_EQ(link->color.name(), expected.name());
  EXPECT_GE(textContrast(link->color, link->background), c.minContrast);
  writeScreenshot(drawn.image, u"layout-link-"_s + QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkColours,
    ::testing::Values(
        LinkCase{"OnThePage", u"<p><a href=\"qp-link:0\">Confirm</a> your address</p>"_s,
                 QColor(Qt::white), {}},
        LinkCase{"PaleSenderColourOnThePage",
                 u"<p><a href=\"qp-link:0\" style=\"color:#dddddd\">Confirm</a></p>"_s,
                 QColor(Qt::white), {}},
        LinkCase{"ButtonWithAWhiteLabel",
                 u"<style>.cta { background-color:#0b57d0; color:#ffffff; padding:10px 20px; "
                 u"display:inline-block; text-decoration:none }</style>"
                 u"<p><a class=\"cta\" href=\"qp-link:0\">Confirm</a></p>"_s,
                 QColor(0x0b, 0x57, 0xd0), QColor(Qt::white)},
        LinkCase{"ButtonInACell",
                 u"<table><tr><td bgcolor=\"#0b57d0\" style=\"padding:12px\"><a href=\"qp-link:0\" "
                 u"style=\"color:#ffffff\">Confirm</a></td></tr></table>"_s,
                 QColor(0x0b, 0x57, 0xd0), QColor(Qt::white)},
        // White reads on it below normal text's contrast, but better than either primary.
        LinkCase{"ButtonOfAMidColour",
                 u"<table><tr><td bgcolor=\"#3b82f6\" style=\"padding:12px\"><a href=\"qp-link:0\" "
                 u"style=\"color:#ffffff\">Confirm</a></td></tr></table>"_s,
                 QColor(0x3b, 0x82, 0xf6), QColor(Qt::white), 3.5},
        LinkCase{"DarkCellWithAnUnreadableSenderColour",
                 u"<table><tr><td bgcolor=\"#202020\"><a href=\"qp-link:0\" style=\"color:#303030\">"
                 u"Confirm</a></td></tr></table>"_s,
                 QColor(0x20, 0x20, 0x20), QuillpostTheme::dark().colors.primary},
        // A newsletter's button, under a sheet whose media rule holds in this pane.
        LinkCase{"ButtonOfANewsletterInANarrowPane",
                 u"<style>td{padding:0}a{color:#0066cc}@media(max-width:600px){.col{width:100%}}</style>"
                 u"<table><tr><td class=\"col\"><table cellpadding=\"0\" cellspacing=\"0\"><tr>"
                 u"<td bgcolor=\"#e4002b\" style=\"padding:10px 18px\"><a href=\"qp-link:0\" "
                 u"style=\"color:#ffffff;text-decoration:none\">Confirm</a></td></tr></table></td></tr>"
                 u"</table>"_s,
                 QColor(0xe4, 0x00, 0x2b), QColor(Qt::white)}),
    [](const auto& info) { return std::string(info.param.name); });

// The button's case holds only where the primaries do not read on it.
TEST(LinkColourButton, IsACaseWhereNoPrimaryReads) {
  for (const QColor& primary :
       {QuillpostTheme::light().colors.primary, QuillpostTheme::dark().colors.primary})
    EXPECT_LT(textContrast(primary, QColor(0x0b, 0x57, 0xd0)), kLinkContrast) << primary.name().toStdString();
  const QColor mid(0x3b, 0x82, 0xf6);
  for (const QColor& primary :
       {QuillpostTheme::light().colors.primary, QuillpostTheme::dark().colors.primary}) {
    EXPECT_LT(textContrast(Qt::white, mid), kLinkContrast);
    EXPECT_LT(textContrast(primary, mid), textContrast(Qt::white, mid)) << primary.name().toStdString();
  }
}

// A style sheet, an @import, a font or a url() of a style is never fetched nor read: the
// container answers none, whatever the engine asks for.
TEST(NothingFetched, NoStyleSheetImportFontOrBackgroundIsRead) {
  HitCounter hits;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString local = dir.filePath(u"red.css"_s);
  QFile file(local);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("p { background: #ff0000 !important; color: #ff0000 !important }");
  file.close();
  const QString localUrl = QUrl::fromLocalFile(local).toString();
  const QString html =
      u"<link rel=\"stylesheet\" href=\""_s + localUrl + u"\"><link rel=\"stylesheet\" href=\""_s +
      hits.url(u"/link.css"_s) + u"\"><style>@import url("_s + localUrl + u"); @import url(\""_s +
      hits.url(u"/import.css"_s) + u"\"); @font-face { font-family: x; src: url("_s +
      hits.url(u"/font.woff"_s) + u") } .bg { background: #ffffff url("_s + hits.url(u"/bg.png"_s) +
      u"); font-family: x } ul { list-style-image: url("_s + hits.url(u"/dot.png"_s) +
      u") }</style><p class=\"bg\">Probe</p><ul><li>Item</li></ul>"_s;
  const Drawn drawn = drawAt(html);
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QTest::qWait(0);
  }
  EXPECT_EQ(hits.connections(), 0) << hits.paths().join(u' ').toStdString();
  const auto probe = find(drawn.texts, u"Probe"_s);
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->background.name(), u"#ffffff"_s) << "the local style sheet was read";
  EXPECT_NE(probe->color.name(), u"#ff0000"_s);
}

// Without any widget: prepared, laid out on the layout thread and drawn on an image.
TEST(LayoutThread, LaysAPreparedBodyOutOffTheWindowsThread) {
  const PreparedHtml prepared =
      prepareHtml(QString(u"<div>"_s).repeated(150) + u"Deep text"_s + QString(u"</div>"_s).repeated(150));
  ASSERT_TRUE(prepared.usable);
  std::atomic<bool> done = false;
  std::atomic<bool> elsewhere = false;
  QSize size;
  runOnLayoutThread([&] {
    elsewhere = QThread::currentThread() != qApp->thread();
    HtmlLayout layout(prepared.html, lightLook(), {});
    layout.render(400);
    QImage image(layout.size(), QImage::Format_ARGB32);
    QPainter p(&image);
    layout.draw(p, QRectF(QPointF(), layout.size()), {});
    size = layout.size();
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 30'000));
  EXPECT_TRUE(elsewhere);
  EXPECT_GT(size.height(), 0);
  EXPECT_LE(size.width(), 400);
}


// The body's text falls back through every face of the theme, never to the platform's serif:
// under wine the theme's first face (Segoe UI) is missing and its second (Tahoma) is there.
TEST(BodyFonts, FallBackThroughEveryFaceOfTheTheme) {
  LayoutLook look = lightLook();
  look.font.setFamilies({u"No Such Face Anywhere"_s, u"DejaVu Sans"_s});
  HtmlLayout layout(u"<p>Plain</p><p style=\"font-family: Helvetica, sans-serif\">Styled</p>"_s,
                    look, {});
  layout.render(600);
  int seen = 0;
  for (const TextRun& run : layout.textRuns()) {
    if (run.text.trimmed().isEmpty()) continue;
    ++seen;
    EXPECT_TRUE(run.font.families().contains(u"DejaVu Sans"_s))
        << run.text.toStdString() << ": " << run.font.families().join(u", ").toStdString();
  }
  EXPECT_EQ(seen, 2);
}

// A framework's mail nests its tables up to nine deep (container, row, columns, callout, …):
// all of them stay tables, so columns stand side by side; a tenth becomes a block, since each
// level lays out about three times as long as the one inside it.
TEST(NestedTables, StayTablesNineDeep) {
  const auto nested = [](int depth) {
    QString html;
    for (int i = 0; i < depth; ++i)
      html += u"<table width=\"100%\"><tr><td width=\"30%\">a</td><td style=\"width:70%\">"_s;
    html += u"deep"_s;
    for (int i = 0; i < depth; ++i) html += u"</td></tr></table>"_s;
    return html;
  };
  EXPECT_EQ(prepareHtml(nested(9)).html.count(u"<table"_s), 9);
  EXPECT_EQ(prepareHtml(nested(12)).html.count(u"<table"_s), 9);
}

// A long digest as a framework writes it: a page table around a 600 px container, and many
// rows of two columns, each column a table with a button table in it (five levels).
QString longDigest(int rows) {
  QString html =
      u"<style>table.button td{background:#e4002b;border-radius:4px;padding:8px 16px}"
      u"table.button a{color:#ffffff;text-decoration:none;font-weight:bold}"
      u".column{padding:8px}</style>"
      u"<table class=\"body\" width=\"100%\"><tr><td align=\"center\">"
      u"<table class=\"container\" width=\"600\"><tr><td>"_s;
  for (int row = 0; row < rows; ++row) {
    html += u"<table class=\"row\" width=\"100%\"><tr>"_s;
    for (int column = 0; column < 2; ++column) {
      const QString item = QString::number(row) + u'-' + QString::number(column);
      html += u"<td class=\"column\" width=\"50%\" valign=\"top\"><table width=\"100%\"><tr><td>"
              u"<h3>Item "_s + item +
              u"</h3><p>Fresh picks for the season, with free delivery on every order over 50. "
              u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
              u"incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam.</p>"
              u"<table class=\"button\"><tr><td><a href=\"https://shop.example/p/"_s + item +
              u"\">Shop "_s + item + u"</a></td></tr></table></td></tr></table></td>"_s;
    }
    html += u"</tr></table>"_s;
  }
  return html + u"</td></tr></table></td></tr></table>"_s;
}

// Its last row keeps its columns side by side and its buttons their look, however long it is.
TEST(NestedTables, ALongDigestKeepsItsTables) {
  constexpr int kRows = 80;
  const PreparedHtml prepared = prepareHtml(longDigest(kRows));
  ASSERT_TRUE(prepared.usable);
  EXPECT_EQ(prepared.html.count(u"<table class=\"button\""_s), 2 * kRows);
  const QString last = QString::number(kRows - 1);
  HtmlLayout layout(prepared.html, lightLook(), {});
  layout.render(720);
  QImage image(720, 1, QImage::Format_ARGB32);
  QPainter painter(&image);
  QList<DrawnText> drawn;
  layout.draw(painter, QRectF(QPointF(), layout.size()), {}, &drawn);
  const auto left = find(drawn, last + u"-0"_s);
  const auto right = find(drawn, last + u"-1"_s);
  ASSERT_TRUE(left && right);
  EXPECT_NEAR(right->rect.top(), left->rect.top(), 1.0) << "one row";
  EXPECT_GE(right->rect.left() - left->rect.left(), 250) << "in two columns";
  const auto button = std::find_if(drawn.cbegin(), drawn.cend(), [&](const DrawnText& text) {
    return text.text == u"Shop"_s && text.rect.top() > left->rect.top();
  });
  ASSERT_NE(button, drawn.cend());
  EXPECT_EQ(button->background.name().toStdString(), "#e4002b") << "the button's own cell";
  EXPECT_EQ(button->color.name().toStdString(), "#ffffff");
}

// What the engine leaves to us: a cell's own height (its row takes it) and a table's align.
struct PlacedCase {
  const char* name;
  QString html;
  QString word;
  QPointF atLeast;  // the word's top left lies at or beyond this point
};

class Placed : public ::testing::TestWithParam<PlacedCase> {};

TEST_P(Placed, WhereTheBrowserPutsIt) {
  const Drawn drawn = drawAt(GetParam().html, 600);
  const auto text = find(drawn.texts, GetParam().word);
  ASSERT_TRUE(text.has_value());
  EXPECT_GE(text->rect.left(), GetParam().atLeast.x()) << text->rect.left();
  EXPECT_GE(text->rect.top(), GetParam().atLeast.y()) << text->rect.top();
}

// A browser centres the tables in a <center> or an aligned cell over their own side margins
// (the rendering rules' "align descendants"), as a framework's buttons rely on.
struct CentredCase {
  const char* name;
  QString html;
};

class Centred : public ::testing::TestWithParam<CentredCase> {};

TEST_P(Centred, InThePane) {
  const Drawn drawn = drawAt(prepareHtml(GetParam().html).html, 600);
  const auto text = find(drawn.texts, u"Centred"_s);
  ASSERT_TRUE(text.has_value());
  EXPECT_NEAR(text->rect.center().x(), 300, 4) << text->rect.left();
}

const QString kButton = u"<style>table.button { margin: 0 0 16px 0 }</style>"_s;

INSTANTIATE_TEST_SUITE_P(
    Tables, Centred,
    ::testing::Values(
        CentredCase{"InACenter", u"<center><table><tr><td>Centred</td></tr></table></center>"_s},
        CentredCase{"InACenterOverItsMargins",
                    kButton + u"<center><table class=\"button\"><tr><td>Centred</td></tr></table></center>"_s},
        CentredCase{"InACentredCellOverItsMargins",
                    kButton + u"<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">"
                              u"<table class=\"button\"><tr><td>Centred</td></tr></table></td></tr></table>"_s},
        CentredCase{"InACentredDivOverItsMargins",
                    kButton + u"<div align=\"center\"><table class=\"button\"><tr><td>Centred</td></tr></table></div>"_s},
        // Its own align asks for the same, and its own margins outweigh only that.
        CentredCase{"CentredItselfInACenterOverItsOwnMargins",
                    u"<center><table align=\"center\" style=\"margin:0 0 16px 0\"><tr><td>Centred</td>"
                    u"</tr></table></center>"_s}),
    [](const auto& info) { return std::string(info.param.name); });

const QString kBelow = u"</tr><tr><td>below</td></tr></table>"_s;

INSTANTIATE_TEST_SUITE_P(
    Cells, Placed,
    ::testing::Values(
        PlacedCase{"CssHeightOfACell",
                   u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"height:40px\">"
                   "</td>"_s + kBelow,
                   u"below"_s, {0, 40}},
        PlacedCase{"SpacerCell",
                   u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td height=\"30\" "
                   "style=\"font-size:0;line-height:0\">&nbsp;</td>"_s + kBelow,
                   u"below"_s, {0, 30}},
        PlacedCase{"TallestCellOfARow",
                   u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"height:10px\">"
                   "</td><td style=\"height:50px\"></td>"_s + kBelow,
                   u"below"_s, {0, 50}},
        PlacedCase{"CentredTable",
                   u"<table align=\"center\" width=\"200\"><tr><td>middle</td></tr></table>"_s,
                   u"middle"_s, {200, 0}},
        PlacedCase{"RightTable",
                   u"<table align=\"right\" width=\"200\"><tr><td>right</td></tr></table>"_s,
                   u"right"_s, {400, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A table's columns share its width as a browser shares them. Wider than their widest content,
// the rest goes to the columns of auto width by their widest content, else to those of a fixed
// width the same way, else by their percentages; a column that cannot wrap gets its share too.
// Narrower than their fixed widths, those columns give way first, down to their content, each
// by what it can give. Each cell's content is a word or a block of a fixed width, so that fonts
// do not matter; the places are the browser's own.
struct ColumnsCase {
  const char* name;
  QString html;
  std::vector<std::pair<QString, double>> lefts;  // of each word
};

void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.name; }

class Columns : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(Columns, ShareTheTablesWidthAsTheBrowserDoes) {
  const auto& c = GetParam();
  const Drawn drawn = drawAt(prepareHtml(c.html).html, 640);
  for (const auto& [word, left] : c.lefts) {
    const auto text = find(drawn.texts, word);
    ASSERT_TRUE(text.has_value()) << word.toStdString();
    EXPECT_NEAR(text->rect.left(), left, 1) << word.toStdString();
  }
}

QString table(int width, const QString& cells) {
  return u"<table style=\"width:"_s + QString::number(width) +
         u"px;border-spacing:0\"><tr>"_s + cells + u"</tr></table>"_s;
}

// A cell of `style` holding `word`, or a block of `block` px with the word in it.
QString cell(const char* word, const char* style = "", int block = 0) {
  const QString text = QString::fromLatin1(word);
  return u"<td style=\"padding:0;"_s + QString::fromLatin1(style) + u"\">"_s +
         (block > 0 ? u"<div style=\"width:"_s + QString::number(block) + u"px\">"_s + text +
                          u"</div>"_s
                    : text) +
         u"</td>"_s;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Columns,
    ::testing::Values(
        ColumnsCase{"AutoByTheirWidestContent",
                    table(600, cell("A", "", 20) + cell("B", "", 80) + cell("C", "", 40)),
                    {{u"A"_s, 0}, {u"B"_s, 85.7}, {u"C"_s, 428.6}}},
        ColumnsCase{"AnEmptyColumnStaysEmpty",
                    table(600, cell("A", "", 20) + cell("") + cell("C", "", 40)),
                    {{u"A"_s, 0}, {u"C"_s, 200}}},
        ColumnsCase{"FixedByTheirWidths",
                    table(600, u"<td style=\"padding:0\" width=\"100\">A</td>"_s +
                                   cell("B", "width:200px")),
                    {{u"A"_s, 0}, {u"B"_s, 200}}},
        ColumnsCase{"AutoBeforeFixed", table(600, cell("A", "", 40) + cell("B", "width:100px")),
                    {{u"A"_s, 0}, {u"B"_s, 500}}},
        ColumnsCase{"PercentagesByTheirPercentages",
                    table(600, cell("A", "width:20%") + cell("B", "width:30%")),
                    {{u"A"_s, 0}, {u"B"_s, 240}}},
        ColumnsCase{"FixedPercentageAndAuto",
                    table(600, cell("A", "width:100px") + cell("B", "width:50%") + cell("C")),
                    {{u"A"_s, 0}, {u"B"_s, 100}, {u"C"_s, 400}}},
        ColumnsCase{"FixedGiveWayEvenly",
                    table(300, cell("A", "width:200px") + cell("B", "width:200px")),
                    {{u"A"_s, 0}, {u"B"_s, 150}}},
        ColumnsCase{"FixedGiveWayByWhatTheyCanGive",
                    table(300, cell("A", "width:100px", 20) + cell("B", "width:300px", 20)),
                    {{u"A"_s, 0}, {u"B"_s, 77.8}}},
        ColumnsCase{"FixedDownToTheirContent",
                    table(300, cell("A", "width:50px", 120) + cell("B", "width:300px")),
                    {{u"A"_s, 0}, {u"B"_s, 120}}},
        ColumnsCase{"FixedBeforeAuto",
                    table(300, cell("A", "width:200px") + cell("B", "", 150)),
                    {{u"A"_s, 0}, {u"B"_s, 150}}},
        ColumnsCase{"FixedInATableOfAutoWidth",
                    u"<div style=\"width:300px\"><table style=\"border-spacing:0\"><tr>"_s +
                        cell("A", "width:200px") + cell("B", "width:200px") + u"</tr></table></div>"_s,
                    {{u"A"_s, 0}, {u"B"_s, 150}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where words stand as the browser puts them (each place measured in it): a table's align of
// left or right floats it, so that a framework's buttons stand in one row and the text after
// them beside them, and a line whose first word does not fit beside a float goes below it.
struct Spot {
  QString word;
  double left, top;
};

struct SpotsCase {
  const char* name;
  QString html;
  std::vector<Spot> spots;
};

void PrintTo(const SpotsCase& c, std::ostream* os) { *os << c.name; }

class Spots : public ::testing::TestWithParam<SpotsCase> {};

TEST_P(Spots, AreWhereTheBrowserPutsThem) {
  const auto& c = GetParam();
  const PreparedHtml prepared = prepareHtml(
      u"<body style=\"margin:0;font-size:16px;line-height:20px\">"_s + c.html + u"</body>"_s);
  ASSERT_TRUE(prepared.usable);
  const Drawn drawn = drawAt(prepared.html, 600);
  writeScreenshot(drawn.image, u"layout-spots-"_s + QString::fromLatin1(c.name));
  for (const auto& spot : c.spots) {
    const auto text = find(drawn.texts, spot.word);
    ASSERT_TRUE(text.has_value()) << spot.word.toStdString();
    EXPECT_NEAR(text->rect.left(), spot.left, 1) << spot.word.toStdString();
    // A line's text stands a pixel or two lower or higher here (the fonts' metrics).
    EXPECT_NEAR(text->rect.top(), spot.top, 3) << spot.word.toStdString();
  }
}

// A cell of a block `width` by 40 px holding `word`.
QString floated(const char* align, int width, const char* word) {
  return u"<table align=\""_s + QString::fromLatin1(align) +
         u"\" cellspacing=\"0\" cellpadding=\"0\"><tr><td><div style=\"height:40px;width:"_s +
         QString::number(width) + u"px\">"_s + QString::fromLatin1(word) + u"</div></td></tr></table>"_s;
}

INSTANTIATE_TEST_SUITE_P(
    Floats, Spots,
    ::testing::Values(
        SpotsCase{"AFullWidthTableLeavesTheTextBelowIt",
                  u"<table align=\"left\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>"
                  u"<div style=\"height:40px\">Full</div></td></tr></table>"
                  u"<p style=\"margin:0\"><b>After</b> the table</p>"_s,
                  {{u"Full"_s, 0, 0}, {u"After"_s, 0, 41}}},
        SpotsCase{"ButtonsStandInOneRowAndTheTextBesideThem",
                  floated("left", 100, "One") + floated("left", 100, "Two") +
                      floated("right", 100, "Three") +
                      u"<p style=\"margin:0\"><a href=\"qp-link:0\">Beside</a> them</p>"_s,
                  {{u"One"_s, 0, 0}, {u"Two"_s, 100, 0}, {u"Three"_s, 500, 0}, {u"Beside"_s, 200, 1}}},
        SpotsCase{"AWordWiderThanTheRoomBesideGoesBelow",
                  u"<div style=\"width:300px\">"_s + floated("left", 260, "Narrow") +
                      u"<p style=\"margin:0\"><b>Widerthanthegap</b></p></div>"_s,
                  {{u"Widerthanthegap"_s, 0, 41}}},
        // As a framework's container cell has it: a link, then a row table of its own.
        SpotsCase{"AFloatThatDoesNotFitBesideItsLineInACellGoesBelowIt",
                  u"<table width=\"600\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">"
                  u"<a href=\"qp-link:0\">Lead words</a> <table align=\"left\" width=\"100%\" "
                  u"cellspacing=\"0\" cellpadding=\"0\"><tr><td><div style=\"height:40px\">Full</div></td>"
                  u"</tr></table> </td></tr></table><p style=\"margin:0\">Next</p>"_s,
                  {{u"Lead"_s, 0, 1}, {u"Full"_s, 0, 21}, {u"Next"_s, 0, 61}}},
        SpotsCase{"AFloatThatFitsStandsAtTheStartOfItsLine",
                  u"<div>Short "_s + floated("left", 100, "Small") + u" more</div>"_s,
                  {{u"Small"_s, 0, 1}, {u"Short"_s, 100, 1}}},
        // A cell holds its floats: the heading's bottom margin lies above them, not below too.
        SpotsCase{"ACellEndsAtTheBottomOfItsFloats",
                  u"<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr><td><h4 style=\"margin:0 0 "
                  u"10px 0;line-height:20px\">Heading</h4>"_s +
                      floated("left", 100, "Floated") +
                      u"</td></tr></table><p style=\"margin:0\">Under</p>"_s,
                  {{u"Floated"_s, 0, 31}, {u"Under"_s, 0, 71}}},
        // As in a browser's own sheet a rule keeps clear of floats.
        SpotsCase{"ARuleGoesBelowAFullWidthTable",
                  u"<table align=\"left\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>"
                  u"<div style=\"height:40px\">Full</div></td></tr></table><hr style=\"margin:0 0 8px 0\">"
                  u"<p style=\"margin:0\">Rule</p>"_s,
                  {{u"Rule"_s, 0, 51}}}),
    [](const auto& info) { return std::string(info.param.name); });

// In the collapsing border model a table has no padding; in the separate one it keeps it, inside
// its width (its border box, unless its box-sizing says content), as the browser lays it out.
INSTANTIATE_TEST_SUITE_P(
    CollapsedTables, Spots,
    ::testing::Values(
        SpotsCase{"HaveNoPadding",
                  u"<table style=\"border-collapse:collapse;padding:0 15px\" width=\"100%\" cellspacing=\"0\" "
                  u"cellpadding=\"0\"><tr><td><table width=\"50%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                  u"<td style=\"text-align:right\"><div style=\"display:inline-block;width:50px;text-align:left\">"
                  u"Collapsed</div></td></tr></table></td></tr></table>"_s,
                  {{u"Collapsed"_s, 250, 1}}},
        SpotsCase{"SeparateOnesKeepItForAPercentageTableInside",
                  u"<div style=\"width:600px\"><table style=\"border-collapse:separate;border-spacing:0;"
                  u"padding:0 15px;width:100%\"><tr><td style=\"padding:0\"><table width=\"50%\" "
                  u"cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"text-align:right\"><div "
                  u"style=\"display:inline-block;width:50px;text-align:left\">Sep</div></td></tr></table>"
                  u"</td></tr></table></div>"_s,
                  {{u"Sep"_s, 250, 0}}},
        SpotsCase{"ATablesWidthIsItsBorderBoxUnlessItsBoxSizingSaysContent",
                  u"<table style=\"box-sizing:content-box;width:300px;padding:0 15px;border-spacing:0\"><tr>"
                  u"<td style=\"padding:0;text-align:right\"><div style=\"display:inline-block;width:50px;"
                  u"text-align:left\">Content</div></td></tr></table>"
                  u"<table style=\"width:300px;padding:0 15px;border-spacing:0\"><tr>"
                  u"<td style=\"padding:0;text-align:right\"><div style=\"display:inline-block;width:50px;"
                  u"text-align:left\">Border</div></td></tr></table>"_s,
                  {{u"Content"_s, 265, 0}, {u"Border"_s, 235, 19}}},
        SpotsCase{"SeparateOnesKeepIt",
                  u"<table style=\"border-collapse:separate;border-spacing:0;padding:0 15px;width:300px\">"
                  u"<tr><td style=\"padding:0\">Separate</td></tr></table>"_s,
                  {{u"Separate"_s, 15, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A table of no width widens for its percentage columns as a browser lays it out, but not in a
// cell of no width whose table has none (the places measured in chromium).
QString box(int width, const char* word) {
  return u"<div style=\"display:inline-block;width:"_s + QString::number(width) +
         u"px;text-align:left\">"_s + QString::fromLatin1(word) + u"</div>"_s;
}

INSTANTIATE_TEST_SUITE_P(
    PercentageColumns, Spots,
    ::testing::Values(
        SpotsCase{"AFullCellBesideAnotherTakesTheRoomOffered",
                  u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"100%\" "
                  u"style=\"text-align:right\">"_s + box(40, "Right") + u"</td><td>"_s +
                      box(20, "y") + u"</td></tr></table>"_s,
                  {{u"Right"_s, 540, 0}, {u"y"_s, 580, 0}}},
        SpotsCase{"ACollapsedCalloutBesideAnEmptyExpander",
                  u"<table style=\"border-collapse:collapse\"><tr><th style=\"width:100%;border:1px "
                  u"solid;padding:10px;text-align:right\">"_s + box(40, "Callout") +
                      u"</th><th style=\"width:0;padding:0;visibility:hidden\"></th></tr></table>"_s,
                  {{u"Callout"_s, 549, 11}}},
        SpotsCase{"AnEmptyColumnBesideLeavesItNarrow",
                  u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"100%\" "
                  u"style=\"text-align:right\">"_s + box(40, "Narrow") +
                      u"</td><td width=\"0\"></td></tr></table>"_s,
                  {{u"Narrow"_s, 0, 0}}},
        SpotsCase{"InACellOfATableOfNoWidthItStaysNarrow",
                  u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td><table cellspacing=\"0\" "
                  u"cellpadding=\"0\"><tr><td width=\"100%\" style=\"text-align:right\">"_s +
                      box(40, "Inner") + u"</td><td>"_s + box(20, "w") +
                      u"</td></tr></table></td></tr></table>"_s,
                  {{u"Inner"_s, 0, 0}}},
        SpotsCase{"InACellOfATableOfAWidthItWidens",
                  u"<table width=\"400\" cellspacing=\"0\" cellpadding=\"0\"><tr><td><table "
                  u"cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"100%\" "
                  u"style=\"text-align:right\">"_s + box(40, "Wide") + u"</td><td>"_s + box(20, "z") +
                      u"</td></tr></table></td></tr></table>"_s,
                  {{u"Wide"_s, 340, 0}}},
        SpotsCase{"AHalfCellIsHalfOfWhatTheOtherNeeds",
                  u"<table cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"50%\" "
                  u"style=\"text-align:right\">"_s + box(40, "Half") + u"</td><td>"_s +
                      box(100, "Other") + u"</td></tr></table>"_s,
                  {{u"Half"_s, 60, 0}, {u"Other"_s, 100, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cell's blocks and floats stand where its vertical-align puts them, as its lines do (a
// cell's default is the middle), beside a taller cell of the row.
QString besideTallCell(const QString& cellAttributes, const QString& content) {
  return u"<table cellspacing=\"0\" cellpadding=\"0\" width=\"600\"><tr><td style=\"width:300px\">"
         u"<div style=\"height:200px\"></div></td><td"_s + cellAttributes + u">"_s + content +
         u"</td></tr></table>"_s;
}

INSTANTIATE_TEST_SUITE_P(
    CellAlignment, Spots,
    ::testing::Values(
        SpotsCase{"BlocksStandAtTheMiddle", besideTallCell(QString(), u"<div>Middle</div>"_s),
                  {{u"Middle"_s, 300, 90.5}}},
        SpotsCase{"BlocksStandAtTheBottomWithTheirMargin",
                  besideTallCell(u" valign=\"bottom\""_s, u"<p style=\"margin:0 0 10px\">Bottom</p>"_s),
                  {{u"Bottom"_s, 300, 171}}},
        SpotsCase{"BlocksStandAtTheTop", besideTallCell(u" valign=\"top\""_s, u"<div>Top</div>"_s),
                  {{u"Top"_s, 300, 0}}},
        SpotsCase{"LinesAndTheirFloatsStandAtTheMiddleTogether",
                  besideTallCell(QString(), u"<div style=\"float:left;width:100px;height:100px\">"
                                            u"Floated</div>Beside"_s),
                  {{u"Floated"_s, 300, 50}, {u"Beside"_s, 400, 50}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An align attribute (and so `<center>`) aligns its own text and places the tables inside, but a
// table inside takes none of its alignment, as in the browser; the sheet's text-align is
// inherited as usual (each place measured in the browser).
QString box(const char* word) {
  return u"<div style=\"display:inline-block;width:100px;text-align:left\">"_s + QString::fromLatin1(word) +
         u"</div>"_s;
}

QString innerTable(const char* word) {
  return u"<table width=\"400\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>"_s + box(word) +
         u"</td></tr></table>"_s;
}

QString fullWidth(const QString& cellAttributes, const QString& content) {
  return u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td"_s + cellAttributes +
         u">"_s + content + u"</td></tr></table>"_s;
}

INSTANTIATE_TEST_SUITE_P(
    AlignAttributes, Spots,
    ::testing::Values(
        SpotsCase{"ACentredCellsTableKeepsItsTextAtTheLeft",
                  fullWidth(u" align=\"center\""_s, innerTable("Inner")), {{u"Inner"_s, 100, 0}}},
        SpotsCase{"ACentredCellCentresItsOwnText", fullWidth(u" align=\"center\""_s, box("Own")),
                  {{u"Own"_s, 250, 0}}},
        SpotsCase{"TheSheetsCentringReachesTheTableInside",
                  u"<style>td.c{text-align:center}</style>"_s +
                      fullWidth(u" class=\"c\""_s, innerTable("Inner")),
                  {{u"Inner"_s, 150, 0}}},
        SpotsCase{"ACentredDivsTableKeepsItsTextAtTheLeft",
                  u"<div align=\"center\">"_s + innerTable("Inner") + u"</div>"_s, {{u"Inner"_s, 100, 0}}},
        SpotsCase{"ACentresTableKeepsItsTextAtTheLeft",
                  u"<center>"_s + innerTable("Inner") + u"</center>"_s, {{u"Inner"_s, 100, 0}}},
        SpotsCase{"ARightAlignedCellsTableKeepsItsTextAtTheLeft",
                  fullWidth(u" align=\"right\""_s, innerTable("Inner") + box("Own")),
                  {{u"Inner"_s, 200, 0}, {u"Own"_s, 500, 20}}},
        SpotsCase{"ACentredRowsTableKeepsItsTextAtTheLeft",
                  u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr align=\"center\"><td>"_s +
                      innerTable("Inner") + u"</td></tr></table>"_s,
                  {{u"Inner"_s, 100, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An image made a block with auto side margins stands in the middle of its box, as in the
// browser (each place measured in it with a 200 by 60 px picture), whether it stands in a
// block's flow or among words.
struct ImageCase {
  const char* name;
  QString html;
  double left;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class CentredImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(CentredImage, StandsWhereTheBrowserPutsIt) {
  const PreparedHtml prepared = prepareHtml(GetParam().html);
  ASSERT_TRUE(prepared.usable);
  SlotBox picture;
  picture.kind = SlotBox::Kind::picture;
  picture.size = QSizeF(200, 60);
  HtmlLayout layout(prepared.html, lightLook(), {picture});
  layout.render(600);
  ASSERT_EQ(layout.slotRects().size(), 1);
  EXPECT_NEAR(layout.slotRects().first().left(), GetParam().left, 1) << prepared.html.toStdString();
  EXPECT_EQ(layout.size().width(), 600) << "no wider than the pane";
}

const QString kBlockImage =
    u"<img src=\"https://example.com/a.png\" width=\"200\" height=\"60\" alt=\"\" "
    u"style=\"display:block;margin:0 auto\">"_s;

INSTANTIATE_TEST_SUITE_P(
    Images, CentredImage,
    ::testing::Values(
        ImageCase{"InTheFlow", kBlockImage, 200},
        // A framework's float-center image.
        ImageCase{"InACenter",
                  u"<center><img src=\"https://example.com/a.png\" width=\"200\" height=\"60\" alt=\"\" "
                  u"align=\"center\" class=\"float-center\" style=\"display:block;margin:0 auto;float:none\">"
                  u"</center>"_s,
                  200},
        ImageCase{"InACell",
                  u"<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td>"_s + kBlockImage +
                      u"</td></tr></table>"_s,
                  200},
        ImageCase{"AmongWords", u"<div>Words "_s + kBlockImage + u" after</div>"_s, 200}),
    [](const auto& info) { return std::string(info.param.name); });

// The hints of old HTML's attributes (cellpadding, align, bgcolor) weigh as little as in a
// browser: every rule of the mail's sheet wins over them, media rules or not.
struct HintCase {
  const char* name;
  QString html;
  QString word;
  double minLeft, maxLeft;
  QColor background;  // invalid: not checked
};

class AttributeHints : public ::testing::TestWithParam<HintCase> {};

TEST_P(AttributeHints, LoseToTheMailsRules) {
  const auto& c = GetParam();
  const PreparedHtml prepared = prepareHtml(c.html);
  ASSERT_TRUE(prepared.usable);
  const Drawn drawn = drawAt(prepared.html, 600);
  const auto text = find(drawn.texts, c.word);
  ASSERT_TRUE(text.has_value()) << prepared.html.toStdString();
  EXPECT_GE(text->rect.left(), c.minLeft) << prepared.html.toStdString();
  EXPECT_LE(text->rect.left(), c.maxLeft) << prepared.html.toStdString();
  if (c.background.isValid()) {
    EXPECT_EQ(text->background.name(), c.background.name());
  }
  writeScreenshot(drawn.image, u"layout-hint-"_s + QString::fromLatin1(c.name));
}

const QString kMediaRule = u"<style>@media (max-width: 300px) { p { color: #ff0000 } }</style>"_s;
// One that holds in this pane and not in the first one the body is laid out for: the whole
// document is styled anew when the body takes its width.
const QString kHoldingMediaRule = u"<style>@media (max-width: 700px) { p { color: #ff0000 } }</style>"_s;

INSTANTIATE_TEST_SUITE_P(
    Hints, AttributeHints,
    ::testing::Values(
        HintCase{"CellPaddingUnderTheSheetsPadding",
                 u"<style>.card td { padding: 24px }</style><table class=\"card\" cellpadding=\"0\" "
                 u"cellspacing=\"0\"><tr><td>inside</td></tr></table>"_s,
                 u"inside"_s, 24, 30, {}},
        HintCase{"CellPaddingWithoutARule",
                 u"<table cellpadding=\"10\" cellspacing=\"0\"><tr><td>padded</td></tr></table>"_s,
                 u"padded"_s, 10, 14, {}},
        HintCase{"CellPaddingWithAMediaRule",
                 kMediaRule + u"<table cellpadding=\"10\" cellspacing=\"0\"><tr><td>padded</td>"
                              u"</tr></table>"_s,
                 u"padded"_s, 10, 14, {}},
        HintCase{"CellAlignUnderTheSheetsAlign",
                 u"<style>td.copy { text-align: left }</style><table width=\"600\" cellpadding=\"0\" "
                 u"cellspacing=\"0\"><tr><td align=\"center\" class=\"copy\">start</td></tr></table>"_s,
                 u"start"_s, 0, 4, {}},
        HintCase{"CellAlignWithoutARule",
                 u"<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                 u"align=\"center\">middle</td></tr></table>"_s,
                 u"middle"_s, 250, 300, {}},
        HintCase{"BgcolorUnderTheSheetsBackground",
                 u"<style>.dark { background-color: #222222; color: #ffffff }</style><table><tr>"
                 u"<td bgcolor=\"#ffffff\" class=\"dark\">night</td></tr></table>"_s,
                 u"night"_s, 0, 10, QColor(0x22, 0x22, 0x22)},
        HintCase{"BgcolorWithAMediaRule",
                 kMediaRule + u"<table><tr><td bgcolor=\"#222222\" style=\"color:#ffffff\">night"
                              u"</td></tr></table>"_s,
                 u"night"_s, 0, 10, QColor(0x22, 0x22, 0x22)},
        HintCase{"BgcolorWhereAMediaRuleHolds",
                 kHoldingMediaRule + u"<table><tr><td bgcolor=\"#222222\" style=\"color:#ffffff\">night"
                                     u"</td></tr></table>"_s,
                 u"night"_s, 0, 10, QColor(0x22, 0x22, 0x22)},
        HintCase{"CellPaddingWhereAMediaRuleHolds",
                 kHoldingMediaRule + u"<table cellpadding=\"10\" cellspacing=\"0\"><tr><td>padded</td>"
                                     u"</tr></table>"_s,
                 u"padded"_s, 10, 14, {}},
        HintCase{"CellAlignWhereAMediaRuleHolds",
                 kHoldingMediaRule + u"<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                                     u"align=\"center\">middle</td></tr></table>"_s,
                 u"middle"_s, 250, 300, {}},
        // A centred table's box is centred, not the text in it.
        HintCase{"CentredTableKeepsItsTextAtTheStart",
                 u"<table align=\"center\" width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
                 u"<td width=\"300\">boxed words</td></tr></table>"_s,
                 u"boxed"_s, 150, 152, {}},
        HintCase{"TableInACentreIsCentred",
                 u"<center><table width=\"300\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
                 u"<td width=\"300\">boxed words</td></tr></table></center>"_s,
                 u"boxed"_s, 150, 300, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A link's underline runs on under its spaces: one line, no gaps and no ticks between words.
TEST(LinkUnderline, IsOneLineUnderTheWholeLink) {
  const Drawn drawn =
      drawAt(u"<p style=\"margin:20px\"><a href=\"qp-link:0\" style=\"color:#000000\">one two "
             u"three</a></p>"_s);
  writeScreenshot(drawn.image, u"layout-link-underline"_s);
  const auto one = find(drawn.texts, u"one"_s);
  const auto three = find(drawn.texts, u"three"_s);
  ASSERT_TRUE(one && three);
  const int left = int(std::ceil(one->rect.left())), right = int(three->rect.right()) - 1;
  const auto inked = [&](int x, int y) { return qGray(drawn.image.pixel(x, y)) < 128; };
  // The rows below the words that are inked at the link's first pixel: the line.
  QList<int> lineRows;
  for (int y = int(one->rect.center().y()); y < int(one->rect.bottom()) + 4; ++y)
    if (inked(left, y) && inked(right, y)) lineRows.append(y);
  ASSERT_FALSE(lineRows.isEmpty());
  for (const int y : lineRows)
    for (int x = left; x <= right; ++x) ASSERT_TRUE(inked(x, y)) << x << "," << y;
  // Just above and below the line, the spaces between the words are bare.
  const auto two = find(drawn.texts, u"two"_s);
  ASSERT_TRUE(two.has_value());
  for (const int y : {lineRows.first() - 1, lineRows.last() + 1}) {
    for (int x = int(std::ceil(one->rect.right())) + 1; x < int(two->rect.left()) - 1; ++x)
      EXPECT_FALSE(inked(x, y)) << x << "," << y;
  }
}

// The words and spaces of a paragraph share their properties with others of the same kind:
// those of a bold word, an upper-cased one, a shifted one or a larger one stay their own and
// do not reach the plain words beside them.
TEST(TextProperties, StayEachTextsOwnBesideItsSiblings) {
  const auto paragraph = [](const QString& shift) -> QString {
    return u"<p style=\"margin:0;font-size:16px;line-height:20px\">aa <b>bb</b> cc "
           u"<span style=\"text-transform:uppercase\">dd</span> ee gg <b>hh</b> ii "
           u"<span style=\"font-size:30px;line-height:40px\">jj</span> kk <span style=\""_s +
           shift + u"\">ff</span></p>"_s;
  };
  const Drawn still = drawAt(paragraph(u"color:#000000"_s));
  const Drawn shifted = drawAt(paragraph(u"position:relative;left:40px"_s));
  for (const QString& word : {u"aa"_s, u"cc"_s, u"DD"_s, u"ee"_s, u"gg"_s, u"ii"_s, u"kk"_s})
    EXPECT_TRUE(find(shifted.texts, word)) << word.toStdString();
  EXPECT_FALSE(find(shifted.texts, u"dd"_s) || find(shifted.texts, u"EE"_s));
  const auto ff = find(still.texts, u"ff"_s), movedFf = find(shifted.texts, u"ff"_s);
  const auto gg = find(still.texts, u"gg"_s), movedGg = find(shifted.texts, u"gg"_s);
  ASSERT_TRUE(ff && movedFf && gg && movedGg);
  EXPECT_NEAR(movedFf->rect.left() - ff->rect.left(), 40, 0.5) << "moved by its offset, once";
  EXPECT_EQ(movedGg->rect, gg->rect) << "only the shifted word moves";

  HtmlLayout layout(paragraph(u"position:relative;left:40px"_s), lightLook(), {});
  layout.render(600);
  const auto runOf = [&](const QString& word) -> const TextRun* {
    for (const TextRun& run : layout.textRuns())
      if (run.text == word) return &run;
    return nullptr;
  };
  for (const QString& word : {u"aa"_s, u"bb"_s, u"cc"_s, u"hh"_s, u"ii"_s, u"jj"_s, u"kk"_s})
    ASSERT_TRUE(runOf(word)) << word.toStdString();
  EXPECT_TRUE(runOf(u"bb"_s)->font.bold() && runOf(u"hh"_s)->font.bold());
  EXPECT_FALSE(runOf(u"aa"_s)->font.bold() || runOf(u"cc"_s)->font.bold() ||
               runOf(u"ii"_s)->font.bold() || runOf(u"kk"_s)->font.bold());
  EXPECT_GT(runOf(u"jj"_s)->rect.height(), runOf(u"kk"_s)->rect.height() + 8);
  EXPECT_EQ(runOf(u"kk"_s)->rect.height(), runOf(u"aa"_s)->rect.height());
  // Laid out again at another width and back, the shifted word stands where it stood.
  const QRectF shiftedFf = runOf(u"ff"_s)->rect;
  layout.render(300);
  layout.render(600);
  ASSERT_TRUE(runOf(u"ff"_s));
  EXPECT_EQ(runOf(u"ff"_s)->rect, shiftedFf);
}

// The words of a relatively positioned inline over several lines each move by its offset once
// (as the browser shows them), not once for each of its lines.
TEST(TextProperties, ARelativeInlineOverLinesMovesItsWordsOnce) {
  const QString words = u"one two three four five six seven eight nine ten eleven twelve"_s;
  const auto paragraph = [&](const QString& style) -> QString {
    return u"<p style=\"margin:0;width:200px;font-size:16px;line-height:20px\"><span style=\""_s +
           style + u"\">"_s + words + u"</span></p>"_s;
  };
  HtmlLayout still(paragraph(u"color:#000000"_s), lightLook(), {});
  HtmlLayout moved(paragraph(u"position:relative;left:30px;top:5px"_s), lightLook(), {});
  still.render(600);
  moved.render(600);
  ASSERT_EQ(still.textRuns().size(), moved.textRuns().size());
  ASSERT_GT(still.textRuns().last().rect.top(), still.textRuns().first().rect.bottom()) << "several lines";
  for (qsizetype i = 0; i < still.textRuns().size(); ++i) {
    const QRectF a = still.textRuns()[i].rect, b = moved.textRuns()[i].rect;
    EXPECT_NEAR(b.left() - a.left(), 30, 0.5) << still.textRuns()[i].text.toStdString();
    EXPECT_NEAR(b.top() - a.top(), 5, 0.5) << still.textRuns()[i].text.toStdString();
  }
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// The window asks for the boxes and the spots of every link after each layout: each asks only
// of its own items, not of every item of the body (a long newsletter has thousands of both).
TEST(LinkQueries, LookOnlyAtTheirOwnLinksItems) {
  constexpr int kLinks = 1500;
  QString html;
  for (int i = 0; i < kLinks; ++i)
    html += u"<p>Read <a href=\"qp-link:%1\">story %1 here</a> and more after it</p>"_s.arg(i);
  HtmlLayout layout(html, lightLook(), {});
  layout.render(600);
  const qint64 items = layout.textRuns().size();
  ASSERT_GT(items, 4 * kLinks);
  const qint64 before = HtmlLayout::linkItemsLookedAt();
  for (int i = 0; i < kLinks; ++i) {
    const QList<QRectF> rects = layout.linkRects(i);
    ASSERT_FALSE(rects.isEmpty()) << "link " << i;
    const QList<QPointF> spots = layout.linkSpots(i);
    ASSERT_FALSE(spots.isEmpty()) << "link " << i;
    for (const QPointF& spot : spots)
      EXPECT_TRUE(std::any_of(rects.begin(), rects.end(),
                              [&](const QRectF& rect) { return rect.contains(spot); }))
          << "a spot of link " << i << " outside its words";
  }
  EXPECT_LE(HtmlLayout::linkItemsLookedAt() - before, 4 * items);
}

}  // namespace
}  // namespace qp::test
namespace qp::test {
namespace {

// A phone rule of the mail's sheet that holds at the pane's width changes what its table parts
// are; their content keeps its room and its words, as in a browser, as at a wider pane.
struct RestyleCase {
  const char* name;
  QString html;
};

void PrintTo(const RestyleCase& c, std::ostream* os) { *os << c.name; }

class MediaRestyle : public ::testing::TestWithParam<RestyleCase> {};

TEST_P(MediaRestyle, KeepsTheWordsOfTablePartsWhoseDisplayItChanges) {
  const PreparedHtml prepared = prepareHtml(
      u"<style>@media only screen and (max-width: 596px) { "_s + GetParam().html);
  ASSERT_TRUE(prepared.usable);
  for (int width : {640, 560}) {
    HtmlLayout layout(prepared.html, lightLook(), {});
    layout.render(width);
    QStringList words;
    for (const TextRun& run : layout.textRuns())
      if (!run.text.trimmed().isEmpty()) words.append(run.text.trimmed());
    EXPECT_EQ(words, QStringList({u"Hello"_s, u"world"_s, u"After"_s})) << width;
    EXPECT_GE(layout.size().height(), 40) << width;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaRestyle,
    ::testing::Values(
        RestyleCase{"ACellMadeInlineBlock",
                    u"th.s { display: inline-block !important; width: 100% !important } }</style>"
                    u"<table><tr><th class=\"s\">Hello world</th><th class=\"s\"></th></tr></table>"
                    u"<p>After</p>"_s},
        RestyleCase{"ACellMadeABlock",
                    u"td.s { display: block } }</style><table><tr><td class=\"s\">Hello</td>"
                    u"<td class=\"s\">world</td></tr></table><p>After</p>"_s},
        RestyleCase{"ABlockMadeACell",
                    u"div.s { display: table-cell } }</style><div><div class=\"s\">Hello</div>"
                    u"<div class=\"s\">world</div></div><p>After</p>"_s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
