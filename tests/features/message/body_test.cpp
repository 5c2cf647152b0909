// The message body: the pre-pass, the HTML body with its placeholders and the image path, link
// taps, and the plain-text body.

#include "core/theme/colors.h"
#include "core/theme/quillpost_theme.h"
#include "features/message/body/body_text.h"
#include "features/message/body/message_body.h"
#include "helpers/await.h"
#include "helpers/click_text.h"
#include "helpers/screenshot.h"
#include "helpers/hit_counter.h"
#include "html_body_probe.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Every form by which HTML can make a viewer fetch something, all aimed at the counter.
QString trickyBody(const HitCounter& hits) {
  // Makes an absolute address on the counter from a path. The srcset entry passes "/srcset 2x", so
  // its density descriptor travels through the same call and ends up inside the attribute.
  const auto u = [&](const char* path) { return hits.url(QString::fromLatin1(path)); };
  return u"<html><head>"
         u"<link rel=stylesheet href=\"" + u("/link.css") + u"\">"
         u"<meta http-equiv=refresh content=\"0;url=" + u("/refresh") + u"\">"
         u"<style>@import url(" + u("/import.css") + u"); body{background:url(" + u("/style-bg") +
         u")} @font-face{font-family:x;src:url(" + u("/font.woff") + u")}</style>"
         u"</head><body background=\"" + u("/body-bg") + u"\">"
         u"<table background=\"" + u("/table-bg") + u"\"><tr><td background=\"" + u("/td-bg") +
         u"\">cell</td></tr></table>"
         u"<div style=\"background-image:url(" + u("/inline-bg") + u")\">styled</div>"
         u"<div style=\"background:u\\72l(" + u("/escaped-bg") + u")\">escaped</div>"
         u"<img data-zn-blocked-src=\"" + u("/blocked") + u"\" width=600 height=200 alt=\"Hero\">"
         u"<img srcset=\"" + u("/srcset 2x") + u"\">"
         u"<picture><source srcset=\"" + u("/picture") + u"\"><img data-zn-blocked-src=\"" +
         u("/picture-img") + u"\"></picture>"
         u"<svg><image href=\"" + u("/svg-image") + u"\"/></svg>"
         u"<object data=\"" + u("/object") + u"\"></object>"
         u"<iframe src=\"" + u("/iframe") + u"\"></iframe>"
         u"<video poster=\"" + u("/poster") + u"\"></video>"
         u"<img src=\"file:///etc/hostname\"><img src=\"\\\\127.0.0.1\\share\\x.png\">"
         u"<img src=\"//127.0.0.1/share/y.png\"><img src=\"cid:part1\">"
         u"<img src=\"data:image/png;base64,iVBORw0KGgo=\">"
         u"<form action=\"" + u("/form") + u"\"><input type=image src=\"" + u("/input") +
         u"\"></form>"
         u"<script src=\"" + u("/script.js") + u"\"></script>"
         u"</body></html>"_s;
}

// Runs the loop until nothing is left to do, so a request the view might make has gone out.
void settle() {
  // Twenty fixed rounds instead of a condition, because the callers want to show that nothing more
  // happens and there is no event to wait for. processEvents delivers what is queued, and the zero
  // wait lets sockets and timers that became ready in between take their turn.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents);
    QTest::qWait(0);
  }
}

// Switches the active theme for one block. Declare it ahead of the bodies under test: locals die
// in reverse order, so the bodies are gone before the theme is switched back.
class ThemeScope {
 public:
  explicit ThemeScope(bool dark) {
    ui::setActiveTheme(dark ? QuillpostTheme::dark() : QuillpostTheme::light());
  }
  // Goes back to light, not to the theme that was active before, so light is the state the tests
  // share between them. A scope nested in a dark one would leave light behind for the rest of the
  // outer block.
  ~ThemeScope() { ui::setActiveTheme(QuillpostTheme::light()); }
};

// The link handlers answer with a future. This one is resolved before it is handed over, so a test
// chooses the outcome (true: the handler took the link, false: it declined) without having to
// resolve anything later.
Future<bool> answer(bool handled) {
  Promise<bool> promise;
  promise.resolve(handled);
  return promise.future();
}

// ----- the pre-pass -------------------------------------------------------------------------

struct PrepassCase {
  // Becomes part of the test's name once its spaces are replaced, so names must stay unique within
  // the suite and hold nothing but letters, digits and spaces.
  const char* name;
  QString html;
  // Pieces the output must contain, letter for letter and case-sensitively. They are compared with
  // the serialised result, so they need its quoting and spacing, not the input's.
  QStringList present;
  // Pieces that must not occur anywhere in the output, in tags, attributes, style sheets or text,
  // in any letter case. A word listed here therefore must not be part of the text the case wants
  // to keep.
  QStringList absent;
};

class Prepass : public ::testing::TestWithParam<PrepassCase> {};

// Searches the whole output string instead of a parsed tree, so a leftover is found wherever it
// ended up. The usable check comes first and ends the test, as the contents of a result that was
// given up on would say nothing.
TEST_P(Prepass, KeepsTheTextAndDropsWhatRunsOrFetches) {
  const auto& c = GetParam();
  const PreparedHtml prepared = prepareHtml(c.html);
  ASSERT_TRUE(prepared.usable);
  for (const auto& text : c.present) EXPECT_TRUE(prepared.html.contains(text)) << prepared.html.toStdString();
  for (const auto& text : c.absent) EXPECT_FALSE(prepared.html.contains(text, Qt::CaseInsensitive)) << prepared.html.toStdString();
}

// The expected strings show how the pre-pass writes its output. A link's address leaves the markup
// and a numbered qp-link: stands in for it; style sheets lose their optional white space, so
// ".intro p { color: #333333; }" comes out as ".intro p{color:#333333}"; a background with a
// colour and an image shrinks to background-color. New cases have to be written in that form.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Prepass,
    ::testing::Values(
        PrepassCase{"script", u"<p>Hi</p><script>alert(1)</script>"_s, {u"Hi"_s}, {u"alert"_s, u"script"_s}},
        PrepassCase{"form", u"<form action=x><input value=go><button>Send</button>Text</form>"_s,
                    {u"Text"_s}, {u"form"_s, u"input"_s, u"Send"_s}},
        // The engine's style hook colours links: the sender's own colour goes to it unchanged.
        PrepassCase{"link keeps its colour",
                    u"<a href=\"https://a.example\" style=\"font-weight:bold;color:#FFFFFF\">x</a>"_s,
                    {u"href=\"qp-link:0\""_s, u"font-weight:bold;color:#FFFFFF"_s}, {u"a.example"_s}},
        PrepassCase{"tracking pixel", u"<img data-zn-blocked-src=\"x\" width=\"1\" height=\"1\">After"_s,
                    {u"After"_s}, {u"<img"_s}},
        PrepassCase{"css url", u"<p style=\"color:red;background:url(http://x/y)\">P</p>"_s,
                    {u"color:red"_s}, {u"url"_s}},
        PrepassCase{"entities stay text", u"<p>&lt;b&gt;bold&lt;/b&gt;</p>"_s, {u"&lt;b&gt;bold"_s}, {u"<b>"_s}},
        // The mail's own style sheet: kept for the engine, without anything that fetches.
        PrepassCase{"style block kept", u"<style>.intro p { color: #333333; font-weight: bold }</style><p>x</p>"_s,
                    {u"<style>.intro p{color:#333333;font-weight:bold}</style>"_s}, {}},
        PrepassCase{"style import", u"<style>@import url(http://x.example/a.css); p{color:red}</style><p>x</p>"_s,
                    {u"<style>p{color:red}</style>"_s}, {u"import"_s, u"x.example"_s}},
        PrepassCase{"style import without url", u"<style>@import 'http://x.example/a.css';p{color:red}</style>"_s,
                    {u"p{color:red}"_s}, {u"import"_s, u"x.example"_s}},
        PrepassCase{"style url", u"<style>.a{background:#fff url(http://x.example/y.png);color:red}</style>"_s,
                    {u".a{background-color:#fff;color:red}"_s}, {u"url"_s, u"x.example"_s}},
        PrepassCase{"style background image", u"<style>.a{background-image:url('http://x.example/y.png')}</style>"_s,
                    {}, {u"url"_s, u"x.example"_s, u"<style"_s}},
        PrepassCase{"style font face", u"<style>@font-face{font-family:Brand;src:url(http://x.example/f.woff)}"
                    u"p{font-family:Brand,sans-serif}</style>"_s,
                    {u"p{font-family:Brand,sans-serif}"_s}, {u"font-face"_s, u"woff"_s}},
        PrepassCase{"style position fixed", u"<style>.o{position:fixed;top:0;left:0;z-index:9;color:red}</style>"_s,
                    {u".o{color:red}"_s}, {u"position"_s, u"fixed"_s, u"top"_s, u"z-index"_s}},
        PrepassCase{"style escapes", u"<style>p{font-family:\"\\3c/style\\3e\";color:red}</style>"_s,
                    {u"p{color:red}"_s}, {u"3c"_s, u"\\"_s}},
        PrepassCase{"style end in a string",
                    u"<style>p{font-family:\"x</style><img src=x onerror=alert(1)>\"}</style><p>After</p>"_s,
                    {u"After"_s}, {u"onerror"_s, u"alert"_s}},
        PrepassCase{"style end in a selector", u"<style>p<x>,q{color:red} r{color:blue}</style>"_s,
                    {u"<style>r{color:blue}</style>"_s}, {u"<x>"_s, u"q{"_s}},
        PrepassCase{"style comments", u"<style>/* } p{color:red} */ q{/* ; */color:blue}</style>"_s,
                    {u"<style>q{color:blue}</style>"_s}, {u"red"_s}},
        PrepassCase{"style expression and bindings",
                    u"<style>p{width:expression(alert(1));-moz-binding:url(x.xml#y);behavior:url(x.htc);color:red}</style>"_s,
                    {u"p{color:red}"_s}, {u"expression"_s, u"binding"_s, u"behavior"_s}},
        PrepassCase{"style media kept", u"<style>@media only screen and (max-width: 600px) { .col { width: 100% !important } }</style>"_s,
                    {u"<style>@media only screen and (max-width: 600px){.col{width:100% !important}}</style>"_s}, {}},
        PrepassCase{"style media with a string", u"<style>@media screen, \"print\" {p{color:red}} q{color:blue}</style>"_s,
                    {u"<style>q{color:blue}</style>"_s}, {u"red"_s}},
        PrepassCase{"styles of head and body in one", u"<head><style>p{color:red}</style></head><body><p>x</p>"
                    u"<style>q{color:blue}</style></body>"_s,
                    {u"<style>p{color:red}q{color:blue}</style>"_s}, {}},
        PrepassCase{"style keyframes", u"<style>@keyframes k{from{color:red}to{color:blue}} p{color:green}</style>"_s,
                    {u"<style>p{color:green}</style>"_s}, {u"keyframes"_s, u"red"_s}},
        PrepassCase{"classes and ids kept for the sheet", u"<p class=\"lead big\" id=\"top\">x</p>"_s,
                    {u"class=\"lead big\""_s, u"id=\"top\""_s}, {}},
        PrepassCase{"inlined display shown again", u"<p style=\"display:none;display:block\">Seen</p>"_s,
                    {u"Seen"_s}, {}},
        // Old HTML's attributes, as the engine reads them: below every rule of the mail. The
        // tables a centring element aligns are centred over the mail's rules, as in a browser.
        PrepassCase{"center", u"<center><table><tr><td>Go</td></tr></table></center>"_s,
                    {u"<div align=\"center\"><table align=\"center\" "
                     u"style=\"margin-left:auto !important;margin-right:auto !important\">"_s},
                    {u"<center"_s}},
        PrepassCase{"centred table", u"<table align=\"center\" style=\"width:580px\"><tr><td>x</td></tr></table>"_s,
                    {u"<table align=\"center\" style=\"width:580px\">"_s}, {u"margin"_s}},
        PrepassCase{"centred cell centres its table",
                    u"<table><tr><td align=\"center\"><table><tr><td align=\"left\">a</td></tr></table>"
                    u"<table align=\"left\"><tr><td>b</td></tr></table></td></tr></table>"_s,
                    {u"<td align=\"center\"><table align=\"center\" style=\"margin-left:auto !important;"_s,
                     u"<table align=\"left\"><tbody>"_s},
                    {}},
        PrepassCase{"cell padding on each cell",
                    u"<table cellpadding=\"10\"><tr><td>a</td><td style=\"padding:2px\">b</td></tr>"
                    u"<tr><td><table><tr><td>inner</td></tr></table></td></tr></table>"_s,
                    {u"<td cellpadding=\"10\">a"_s, u"<td cellpadding=\"10\" style=\"padding:2px\">b"_s,
                     u"<td>inner"_s},
                    {u"padding:10px"_s}},
        PrepassCase{"bgcolor and valign", u"<table bgcolor=\"#FF0000\"><tr><td valign=\"top\" bgcolor=\"blue\">x</td></tr></table>"_s,
                    {u"<table bgcolor=\"#ff0000\">"_s, u"<td bgcolor=\"#0000ff\" valign=\"top\">"_s},
                    {u"background-color"_s, u"vertical-align"_s}},
        PrepassCase{"gradient", u"<div style=\"background: linear-gradient(to bottom, #1E90FF 0%, #000080 100%)\">x</div>"
                    u"<style>.b{background-image:-webkit-linear-gradient(top,rgb(1,2,3),#000)}</style>"_s,
                    {u"background-color:#1e90ff"_s, u".b{background-color:rgb(1,2,3)}"_s},
                    {u"gradient"_s, u"#000080"_s}},
        // The font shorthand as its longhands, each clamped, its importance kept; a system
        // font's keyword is no font of the body's.
        PrepassCase{"font shorthand",
                    u"<p style=\"font: italic bold 900px/2 'Helvetica Neue', Arial !important\">x</p>"_s,
                    {u"font-style:italic !important;font-variant:normal !important;font-weight:bold "
                     u"!important;font-size:200px !important;line-height:2 !important;"
                     u"font-family:'Helvetica Neue', Arial !important"_s},
                    {u"font:"_s, u"900"_s}},
        PrepassCase{"font shorthand of a system font", u"<p style=\"font: caption; color: red\">x</p>"_s,
                    {u"<p style=\"color:red\">"_s}, {u"font"_s}}),
    [](const auto& info) {
      // Test names may hold only ASCII letters, digits and underscores. Just the spaces are
      // replaced here, so a case name with a comma, a hyphen or a slash would be rejected when the
      // suite is registered.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// Two ways of giving up on a mail and one way of coping with it: nesting beyond all reason and
// input over the size limit come back as not usable, while deeply nested tables are thinned out
// and the mail is still shown.
TEST(PrepassLimits, TooDeepOrTooLargeFallsBackAndDeepTablesAreFlattened) {
  // A hundred thousand open tags with one letter at the bottom. Code that recursed once per level
  // could run out of stack here, so the depth has to be noticed before that.
  const QString deep = QString(u"<div>"_s).repeated(100'000) + u"x"_s;
  EXPECT_FALSE(prepareHtml(deep).usable);
  HtmlLimits small;
  // Lowering the limit to 100 characters lets a 200-character text go over it, so the size check
  // is tested without building a huge string.
  small.maxInputChars = 100;
  EXPECT_FALSE(prepareHtml(QString(200, u'a'), small).usable);

  // Thirty tables, each inside a cell of the one before, with the text in the innermost cell. The
  // text must come through although most of the tables around it do not.
  const QString tables = QString(u"<table><tr><td>"_s).repeated(30) + u"core"_s +
                         QString(u"</td></tr></table>"_s).repeated(30);
  const PreparedHtml prepared = prepareHtml(tables);
  ASSERT_TRUE(prepared.usable);
  EXPECT_TRUE(prepared.html.contains(u"core"_s));
  // Of the 30 nested tables 9 are left. The search text matches opening tags only, since a closing
  // tag has a slash before its name. A change to the nesting limit has to change this number too.
  EXPECT_EQ(prepared.html.count(u"<table"_s), 9);
}

// Three shapes of link whose address and shown text must stay paired by index: an unquoted href, a
// single-quoted one that points into the mail itself, and one whose sole content is an image. The
// last has no words, so its alt text, Logo, becomes its text.
TEST(PrepassLinks, UnquotedHrefStillCarriesItsShownText) {
  const PreparedHtml prepared =
      prepareHtml(u"<a href=https://evil.example/x>paypal.com</a>"
                  u"<a href='#top'>Top</a><a href=\"https://a.example\"><img alt=\"Logo\" "
                  u"src=\"https://a.example/logo.png\"></a>"_s);
  ASSERT_EQ(prepared.links.size(), 3);
  EXPECT_EQ(prepared.links[0].address, u"https://evil.example/x"_s);
  EXPECT_EQ(prepared.links[0].text, u"paypal.com"_s);
  EXPECT_EQ(prepared.links[1].address, u"#top"_s);
  EXPECT_EQ(prepared.links[2].text, u"Logo"_s);
}

// A placeholder box shows its alt, so the alt is part of the link's text.
TEST(PrepassLinks, TheAltOfAnImageSeenCountsTowardTheLinksText) {
  // Neither image declares a full size: the first has a width of 200 and no height, the second has
  // nothing. Both still count as visible, unlike an image declared 1 by 1, which the pre-pass
  // drops.
  const PreparedHtml prepared = prepareHtml(
      u"<a href=\"https://b.example\"><img data-zn-blocked-src=\"x\" width=\"200\" alt=\"Banner\"></a>"
      u"<a href=\"https://c.example\"><img data-zn-blocked-src=\"x\" alt=\"Sale\"></a>"_s);
  ASSERT_EQ(prepared.links.size(), 2);
  EXPECT_EQ(prepared.links[0].text, u"Banner"_s);
  EXPECT_EQ(prepared.links[1].text, u"Sale"_s);
}

// Blanks around the number and a decimal fraction are accepted. A unit, a percent sign, a minus
// sign or an empty value gives no size at all instead of the digits that could be read from it, so
// "40px" is not 40.
TEST(DeclaredDimension, ReadsOnlyPlainNumbers) {
  EXPECT_EQ(declaredDimension(u" 40 "_s), 40);
  EXPECT_EQ(declaredDimension(u"4.5"_s), 4.5);
  for (const auto& value : {u""_s, u"40px"_s, u"50%"_s, u"-3"_s}) {
    EXPECT_EQ(declaredDimension(value), std::nullopt) << value.toStdString();
  }
}

// ----- blocked-image placeholders -----------------------------------------------------------

struct BoxCase {
  // The size the mail declares; nullopt stands for a side it does not mention, which is a
  // different case from a side of 1.
  std::optional<double> width, height;
  BlockedImageBox::Kind kind;
  // The expected box in pixels. For the kind `nothing` these are not compared, so the zeros in
  // such cases are only there to fill the row.
  int boxWidth, boxHeight, icon;
};

class Placeholder : public ::testing::TestWithParam<BoxCase> {};

// The 500 is the width available to the box. It shows up in the results as the cap on a wider
// declared width and as the width used when none is declared.
TEST_P(Placeholder, TakesItsSizeFromTheDeclaredOne) {
  const auto& c = GetParam();
  const BlockedImageBox box = blockedImagePlaceholder(c.width, c.height, 500);
  EXPECT_EQ(box.kind, c.kind);
  // With no box to draw its measurements carry no meaning, so the kind alone is checked.
  if (c.kind == BlockedImageBox::Kind::nothing) return;
  EXPECT_EQ(box.width, c.boxWidth);
  EXPECT_EQ(box.height, c.boxHeight);
  EXPECT_EQ(box.iconSize, c.icon);
}

// The sum of the differences in red, green and blue, from 0 for equal colours to 765 between black
// and white. Alpha is left out. Its use is to tell ink from background despite the blended edges
// of drawn text.
int colorDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// The notice's sentence stands on the middle of its strip, as its icon and button do.
TEST(BlockedImagesNotice, TextIsCentredOnItsStrip) {
  // Measures the drawn pixels instead of the widget's geometry, because a label can fill the strip
  // exactly and still draw its text too high or too low inside itself.
  BlockedImagesBanner banner([] {}, false);
  banner.resize(640, banner.sizeHint().height());
  banner.show();
  QCoreApplication::processEvents();
  const QWidget* text = banner.findChild<QWidget*>(u"blockedImagesText"_s);
  ASSERT_NE(text, nullptr);
  const QImage image = banner.grab().toImage();
  // A point near the left edge at half height gives the strip's own colour. The text, the icon and
  // the button must stay clear of it, or the scan below would compare with the wrong colour.
  const QColor strip = image.pixelColor(2, image.height() / 2);
  // The starting values are the wrong way round on purpose: as long as no ink is found, bottom
  // (-1) stays below top (the height), and the assertion after the loop recognises that.
  int top = image.height(), bottom = -1;
  // Looks at the text widget's columns only, at most 200 of them, so the icon and the button
  // beside it cannot shift the result. Widget coordinates are used as image pixels, which holds at
  // a device pixel ratio of 1.
  for (int y = 0; y < image.height(); ++y)
    for (int x = text->x(); x < text->x() + std::min(text->width(), 200); ++x)
      if (colorDistance(image.pixelColor(x, y), strip) > 60) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(bottom, top) << "no text drawn";
  // Compares the middle of the inked rows with the middle of the strip. The 2.5 px leave room for
  // letters that reach unevenly above and below the line.
  EXPECT_NEAR((top + bottom) / 2.0, image.height() / 2.0, 2.5);
  writeScreenshot(&banner, u"blocked-images-notice"_s);
}

using K = BlockedImageBox::Kind;
// One rule per row, with 500 available. A side of 1 means no box, even beside a width of 40. A
// width of 40 without a height gives a 40 by 40 inline box. A height of 20 is raised to 48, a
// width of 600 is cut to 500, a height of 500 is cut to 160, and with nothing declared the box is
// 500 by 64.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Placeholder,
    ::testing::Values(BoxCase{1, 1, K::nothing, 0, 0, 0}, BoxCase{40, 1, K::nothing, 0, 0, 0},
                      BoxCase{40, std::nullopt, K::inlineBox, 40, 40, 28},
                      BoxCase{300, 20, K::box, 300, 48, 20},
                      BoxCase{600, 20, K::box, 500, 48, 20},
                      BoxCase{std::nullopt, 500, K::box, 500, 160, 20},
                      BoxCase{std::nullopt, std::nullopt, K::box, 500, 64, 20}));

// ----- the HTML view ------------------------------------------------------------------------

TEST(HtmlBodyNetwork, BlockedImagesAndEveryTrickyFormReachNothing) {
  // Counts connections and not just requests, so a connection that is opened and then dropped
  // without asking for a path would fail the test as well.
  HitCounter hits;
  HtmlMailBody body(trickyBody(hits), [](const QString&, const auto&) { return answer(true); });
  body.resize(640, 400);
  body.show();
  // Forces a layout and a paint before waiting, because a resource could be asked for as late as
  // the moment it is drawn.
  body.grab();
  settle();
  EXPECT_EQ(hits.connections(), 0) << hits.paths().join(u' ').toStdString();
  EXPECT_EQ(body.imageRequests(), 0);
  // Nothing the engine looked for was anything but the body's own image slots.
  for (const QString& source : body.requested())
    EXPECT_TRUE(source.startsWith(u"qp-img:"_s)) << source.toStdString();
  // A body that had given up on the mail would make no request either. Being usable and having
  // laid out the word from the table's cell shows that the zero above comes from a mail that was
  // really displayed.
  ASSERT_TRUE(body.isUsable());
  EXPECT_TRUE(laidOutText(body).contains(u"cell"_s));
}

// The same mail with two live images added: an ordinary address and one with its scheme in
// capitals. Just these two may be fetched. The marked images, the file and share paths, the
// address without a scheme, the cid: image, the srcset and the backgrounds must stay unrequested
// although images are allowed.
TEST(HtmlBodyNetwork, AllowedImagesGoOnlyToTheirWebAddress) {
  HitCounter hits;
  const QString html = trickyBody(hits) + u"<img src=\""_s + hits.url(u"/proxy/1"_s) +
                       u"\" alt=\"Live\"><img src=\"HTTP://127.0.0.1:"_s +
                       QString::number(QUrl(hits.url(u"/"_s)).port()) + u"/proxy/2\">"_s;
  HtmlMailBody body(html, [](const QString&, const auto&) { return answer(true); });
  body.resize(640, 400);
  body.show();
  // Waiting for two paths is not enough to prove that there are only two; the paint and the
  // settling that follow give a third request time to arrive.
  ASSERT_TRUE(spinUntil([&] { return hits.paths().size() >= 2; }));
  body.grab();
  settle();
  QStringList paths = hits.paths();
  // The two fetches may reach the server in either order, so the list is sorted before it is
  // compared.
  paths.sort();
  EXPECT_EQ(paths, (QStringList{u"/proxy/1"_s, u"/proxy/2"_s}));
  for (const QString& source : body.requested())
    EXPECT_TRUE(source.startsWith(u"qp-img:"_s)) << source.toStdString();
}

// While the server reports the images as held back, none is fetched: not even a live source
// its rewrite missed.
TEST(HtmlBodyNetwork, HeldBackImagesFetchNotEvenAnUnmarkedSource) {
  // The first image has no space between its height and its src, which a rewrite working on the
  // text can overlook while an HTML parser still reads the src. The last constructor argument,
  // true, marks the mail's images as held back.
  HitCounter hits;
  const QString html = u"<p>News</p><img width=\"180\" height=\"299\"src=\""_s +
                       hits.url(u"/missed.png"_s) + u"\"><img data-zn-blocked-src=\""_s +
                       hits.url(u"/marked.png"_s) + u"\" alt=\"Marked\">"_s;
  HtmlMailBody body(html, [](const QString&, const auto&) { return answer(true); }, true);
  body.resize(640, 400);
  body.show();
  body.grab();
  settle();
  EXPECT_EQ(hits.connections(), 0) << hits.paths().join(u' ').toStdString();
  EXPECT_EQ(body.imageRequests(), 0);
  // Both images are on the list, the marked one and the live one, so the live source is treated as
  // held back and not simply lost.
  ASSERT_EQ(body.prepared().images.size(), 2);
  // The missed one stands in its declared box as a held-back one does.
  const QList<QRectF> slots = body.layout()->slotRects();
  ASSERT_EQ(slots.size(), 2);
  // Declared 180 by 299: the width is kept and the height is cut to the placeholder's maximum of
  // 160.
  EXPECT_EQ(slots[0].size(), QSizeF(180, 160));
}

// What a link handler was given. The HTML body passes the text the reader saw; the plain-text body
// passes nullopt, which is why the text is optional.
struct Tap {
  QString address;
  std::optional<QString> text;
};

TEST(HtmlBodyLinks, TapsGiveTheAddressAsWrittenAndTheShownText) {
  QList<Tap> taps;
  HtmlMailBody body(
      u"<p><a href=https://evil.example/login>www.paypal.com</a></p>"
      u"<p><a href=\" https://a.example/?a=1&amp;b=2 \">Read more</a></p>"
      u"<p><a href=\"javascript:alert(1)\">Run</a></p>"_s,
      [&](const QString& address, const std::optional<QString>& text) {
        taps.append({address, text});
        return answer(true);
      });
  body.resize(500, 300);
  body.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&body));
  // The link text map does not exist until a link is tapped, and setHtml drops it. Reusing it for
  // a new mail would pair the new links with the old mail's texts. The checks after the taps and
  // after setHtml pin both ends of that life.
  EXPECT_FALSE(body.hasLinkTextMap());
  clickWord(body, u"paypal"_s);
  clickWord(body, u"Read"_s);
  clickWord(body, u"Run"_s);
  ASSERT_EQ(taps.size(), 3);
  EXPECT_EQ(taps[0].address, u"https://evil.example/login"_s);
  EXPECT_EQ(taps[0].text, u"www.paypal.com"_s);
  // The blanks at both ends survive while &amp; has become &: entities are decoded, as in any
  // attribute, but nothing is trimmed or otherwise tidied.
  EXPECT_EQ(taps[1].address, u" https://a.example/?a=1&b=2 "_s);
  EXPECT_EQ(taps[1].text, u"Read more"_s);
  EXPECT_EQ(taps[2].address, u"javascript:alert(1)"_s);
  EXPECT_TRUE(body.hasLinkTextMap());
  body.setHtml(u"<a href=\"https://b.example\">B</a>"_s);
  EXPECT_FALSE(body.hasLinkTextMap());
}

// The handler declines addresses that start with #, and the body then looks for the anchor in its
// own mail. The body itself does not scroll vertically here, so it has to move the scroll area
// around it.
TEST(HtmlBodyLinks, DeclinedAnchorScrollsTheListAroundTheBody) {
  QScrollArea area;
  // Page, layout and body are created with new because Qt's parents own them: the scroll area
  // takes the page, and the page's layout takes the body. The area on the stack deletes them all.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* body = new HtmlMailBody(
      u"<p><a href=\"#end\">Jump</a></p>"_s + QString(u"<p>filler</p>"_s).repeated(80) +
          u"<p><a name=\"end\">The end</a></p>"_s,
      [](const QString& address, const auto&) { return answer(!address.startsWith(u'#')); });
  column->addWidget(body);
  area.setWidget(page);
  area.setWidgetResizable(true);
  area.resize(400, 300);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  // Set through linkHandled, which reports the handler's answer. The click alone does not prove
  // that the answer has been dealt with, so the test waits for this flag before it reads the
  // scroll bar.
  bool declined = false;
  QObject::connect(body, &HtmlMailBody::linkHandled, body,
                   [&](const QString&, bool handled) { declined = !handled; });
  clickWord(*body, u"Jump"_s);
  ASSERT_TRUE(spinUntil([&] { return declined; }));
  // Eighty paragraphs lie between the link and its target, so a real jump goes far beyond 500 px;
  // a small nudge that merely keeps the clicked link in view would not.
  EXPECT_GT(area.verticalScrollBar()->value(), 500);
  // The target is in what the list shows (at its end: the list scrolls no further).
  const QList<TextRun> runs = body->textRuns();
  // Runs hold one word each, so the target is found as the run "end". The loop keeps the last
  // match, and the pointer stays valid because the list it points into is a local constant.
  const TextRun* end = nullptr;
  for (const TextRun& run : runs)
    if (run.text == u"end") end = &run;
  ASSERT_NE(end, nullptr);
  // From document to body by adding the origin, from body to page through mapTo, and then less the
  // scrolled distance, which gives the place inside the viewport.
  const int y = body->mapTo(page, (end->rect.topLeft() + body->documentOrigin()).toPoint()).y() -
                area.verticalScrollBar()->value();
  EXPECT_TRUE(y >= 0 && y < area.viewport()->height()) << y;
}

// The app's theme is dark, yet the page keeps its light colour and the text is the light theme's
// onSurface. Using the active theme's text colour would put light text on the light page.
TEST(HtmlBodyLook, DarkThemeKeepsALightPageWithDarkText) {
  ThemeScope dark(true);
  HtmlMailBody body(u"<p>Hello there</p>"_s, [](const QString&, const auto&) { return answer(true); });
  body.resize(300, 100);
  const QImage image = body.grab().toImage();
  // A point 8 px from the left at half height, where the short text leaves the bare page visible.
  EXPECT_EQ(image.pixelColor(8, image.height() / 2), QColor(0xFA, 0xFA, 0xF7));
  const auto hello = drawnWord(body, u"Hello"_s);
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(hello->color, QuillpostTheme::light().colors.onSurface);
  EXPECT_EQ(hello->background, QColor(0xFA, 0xFA, 0xF7));
}

struct PageCase {
  // Used unchanged as the test's name, so it must be one word without spaces or hyphens.
  const char* name;
  QString html;
  QColor page;
};

class MailsOwnPage : public ::testing::TestWithParam<PageCase> {};

// A mail that sets its own page colour keeps its light text, drawn on that page in both themes.
TEST_P(MailsOwnPage, KeepsItsLightTextAndDrawsThePage) {
  // The page belongs to the mail and not to the app, so both themes must give the same result.
  // Each round builds a new body after the theme has been set.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ThemeScope theme(dark);
    HtmlMailBody body(GetParam().html, [](const QString&, const auto&) { return answer(true); });
    body.resize(400, 120);
    EXPECT_EQ(body.prepared().page, GetParam().page);
    EXPECT_TRUE(laidOutText(body).contains(u"Night text"_s))
        << body.prepared().html.toStdString();
    const QImage image = body.grab().toImage();
    EXPECT_EQ(image.pixelColor(8, image.height() / 2), GetParam().page);
    // Every page colour in the cases is dark, so a pixel with a lightness above 200 can come only
    // from the text. More than 20 of them rule out text that was recoloured dark.
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).lightness() > 200) ++light;
    EXPECT_GT(light, 20) << "the text is drawn light";
  }
}

// The places a mail can put its page colour: an attribute or a style on the body, or a style on
// the html element. In a background shorthand the colour is picked out wherever it stands, before
// an image address or after no-repeat, and the image is dropped. Two cases leave their elements
// open, as many mails do.
INSTANTIATE_TEST_SUITE_P(
    Pages, MailsOwnPage,
    ::testing::Values(
        PageCase{"BodyBgcolor",
                 u"<body bgcolor=\"#000000\"><p><font color=\"#ffffff\">Night text</font></p></body>"_s,
                 QColor(0, 0, 0)},
        PageCase{"BodyStyle",
                 u"<body style=\"background-color: #1b1b1b; color: #f0f0f0\"><p>Night text</p></body>"_s,
                 QColor(0x1b, 0x1b, 0x1b)},
        PageCase{"HtmlStyleAndBodyText",
                 u"<html style=\"background-color:#102030\"><body text=\"white\"><p>Night text</p>"_s,
                 QColor(0x10, 0x20, 0x30)},
        PageCase{"BodyBackgroundShorthand",
                 u"<body style=\"background: #1b1b1b url(https://cdn.example/stars.png) repeat-x top; "
                 u"color: #f0f0f0\"><p>Night text</p></body>"_s,
                 QColor(0x1b, 0x1b, 0x1b)},
        PageCase{"HtmlBackgroundShorthandInRgb",
                 u"<html style=\"background:no-repeat rgb(16, 32, 48)\"><body text=\"white\"><p>Night text</p>"_s,
                 QColor(0x10, 0x20, 0x30)}),
    [](const auto& info) { return std::string(info.param.name); });

// A large body is one string with the page's text colour round all of it.
TEST(HtmlBodyLook, ALargeDarkMailKeepsItsTextColour) {
  // Tables inside paragraphs, 6000 times over: both the size and the number of elements are large,
  // so a limit that quietly flattened tables or cut the text would show up in the counts below.
  const QString html = u"<body bgcolor=\"#000000\" text=\"#ffffff\">"_s +
                       QString(u"<p>Night paragraph with <table><tr><td>a cell</td></tr></table></p>"_s)
                           .repeated(6000) +
                       u"</body>"_s;
  // Guards the test itself: should the threshold be raised above this mail's size, the test must
  // fail here instead of going on to check an ordinary small mail.
  ASSERT_GT(html.size(), kPreparedAsideAbove);
  const PreparedHtml prepared = prepareHtml(html);
  ASSERT_TRUE(prepared.usable);
  // The body element does not survive the pre-pass, so its text colour has to move to a div round
  // everything. Without it the text would fall back to the view's dark colour on a black page.
  EXPECT_TRUE(prepared.html.startsWith(u"<div style=\"color:#ffffff\">"_s)) << prepared.html.left(80).toStdString();
  EXPECT_EQ(prepared.html.count(u"Night paragraph"_s), 6000);
  EXPECT_EQ(prepared.html.count(u"<table"_s), 6000) << "tables stay tables";
  EXPECT_EQ(prepared.page, QColor(Qt::black));
}

// The white page most newsletters set is the page the body is drawn on anyway: no box of its own.
TEST(HtmlBodyLook, APageLikeTheViewsOwnIsNotDrawnAgain) {
  // The third argument of prepareHtml is the colour the view paints by itself. White is close
  // enough to both colours tried here that no page is reported, and the text must be there all the
  // same.
  const QString html = u"<body bgcolor=\"#ffffff\"><p>Day text</p></body>"_s;
  for (const QColor& page : {QColor(0xFA, 0xFA, 0xF7), QColor(0xF9, 0xF9, 0xFF)}) {
    const PreparedHtml prepared = prepareHtml(html, {}, page);
    EXPECT_FALSE(prepared.page.has_value()) << page.name().toStdString();
    EXPECT_TRUE(prepared.html.contains(u"Day text"_s));
  }
}

// The light theme's primary is expected in both rounds, because the mail stays on a light page
// under the dark theme too. The dark theme's primary would be meant for dark surfaces.
TEST(HtmlBodyLook, LinksTakeThePrimaryOfTheThemeInside) {
  for (const bool isDark : {false, true}) {
    ThemeScope theme(isDark);
    HtmlMailBody body(u"<p><a href=\"https://a.example\">Visit us</a></p>"_s,
                      [](const QString&, const auto&) { return answer(true); });
    body.resize(300, 100);
    const auto link = drawnWord(body, u"Visit"_s);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(toHex(link->color), toHex(QuillpostTheme::light().colors.primary));
  }
}

// The contrast of two opaque colours as WCAG measures it, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
  // Relative luminance: each channel is first turned from its sRGB value into linear light, then
  // the three are weighted, with green counting most and blue least.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double x = luminance(a), y = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. White on black
  // gives (1 + 0.05) / (0 + 0.05) = 21, two equal colours give 1.
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The word "story" must occur in each case's link and nowhere else in it, since that is the word
// whose colours are read.
struct LinkPageCase {
  const char* name;
  QString html;
  QColor background;  // of the page or cell the link is drawn on
};

class LinkOnItsPage : public ::testing::TestWithParam<LinkPageCase> {};

// The link colour that suits the view's own light page would be hard to read on a dark one, so it
// has to be chosen by what lies behind the link. 4.5 is the least contrast WCAG asks for text of
// normal size.
TEST_P(LinkOnItsPage, ReadsThere) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ThemeScope theme(dark);
    HtmlMailBody body(GetParam().html, [](const QString&, const auto&) { return answer(true); });
    body.resize(400, 120);
    const auto link = drawnWord(body, u"story"_s);
    ASSERT_TRUE(link.has_value()) << body.prepared().html.toStdString();
    // Checked ahead of the contrast: measured against a background the link does not stand on, a
    // good ratio would prove nothing.
    EXPECT_EQ(link->background, GetParam().background);
    EXPECT_GE(contrast(link->color, link->background), 4.5)
        << link->color.name().toStdString() << " on " << link->background.name().toStdString();
    writeScreenshot(&body, u"body-link-on-"_s + QString::fromLatin1(GetParam().name) +
                               (dark ? u"-dark"_s : u"-light"_s));
  }
}

// The last two cases tell the page from the cell. A dark cell on a light page needs a light link,
// and a white cell on a black page a dark one, so a colour picked once for the whole mail would
// fail one of them.
INSTANTIATE_TEST_SUITE_P(
    Pages, LinkOnItsPage,
    ::testing::Values(
        LinkPageCase{"BlackPage",
                     u"<body bgcolor=\"#000000\" text=\"#ffffff\"><p>Night edition: "
                     u"<a href=\"https://news.example/\">read the whole story</a></p></body>"_s,
                     QColor(0, 0, 0)},
        LinkPageCase{"NearBlackPage",
                     u"<body style=\"background-color: #1b1b1b; color: #f0f0f0\"><p>Night edition: "
                     u"<a href=\"https://news.example/\">read the whole story</a></p></body>"_s,
                     QColor(0x1b, 0x1b, 0x1b)},
        LinkPageCase{"DarkCell",
                     u"<table><tr><td bgcolor=\"#202020\" style=\"color:#ffffff\">Night edition: "
                     u"<a href=\"https://news.example/\">read the whole story</a></td></tr></table>"_s,
                     QColor(0x20, 0x20, 0x20)},
        LinkPageCase{"LightCellOnADarkPage",
                     u"<body bgcolor=\"#000000\" text=\"#ffffff\"><table><tr><td bgcolor=\"#ffffff\" "
                     u"style=\"color:#000000\">Day edition: <a href=\"https://news.example/\">read the "
                     u"whole story</a></td></tr></table></body>"_s,
                     QColor(0xFF, 0xFF, 0xFF)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlBodyImages, PlaceholdersTakeTheWidthOfTheirBoxAndFollowIt) {
  HtmlMailBody body(u"<p>Top</p><img data-zn-blocked-src=\"https://cdn.example/a.png\" alt=\"Banner\">"
                    u"<img data-zn-blocked-src=\"https://cdn.example/b.png\" width=\"120\" height=\"90\">"_s,
                    [](const QString&, const auto&) { return answer(true); });
  // Reads the slots anew at each call, since every resize and every new mail replaces them.
  const auto sizes = [&] {
    QList<QSizeF> sizes;
    for (const QRectF& r : body.layout()->slotRects()) sizes << r.size();
    return sizes;
  };
  body.resize(600, 300);
  // The first image declares nothing and takes the full 600 with the default height of 64. The
  // second keeps its declared 120 by 90. At 300 wide the first follows the pane and the second
  // does not change.
  EXPECT_EQ(sizes(), (QList<QSizeF>{{600, 64}, {120, 90}}));
  body.resize(300, 300);
  EXPECT_EQ(sizes(), (QList<QSizeF>{{300, 64}, {120, 90}}));
  // A new body in the same view is laid out at the width it already has.
  body.setHtml(u"<img data-zn-blocked-src=\"https://cdn.example/c.png\">"_s);
  // There is no resize between setHtml and this check: a layout that waited for the next resize
  // event would leave the slot missing or at an old width.
  EXPECT_EQ(sizes(), (QList<QSizeF>{{300, 64}}));
  EXPECT_GE(body.height(), 64);
}

struct BoxedCase {
  const char* name;
  QString html;
  double widest;  // no placeholder is wider than this
};

class PlaceholderInItsBox : public ::testing::TestWithParam<BoxedCase> {};

// A held-back image without a declared width is as wide as the box it stands in: a narrow
// cell stays narrow, and the table stays inside the pane.
TEST_P(PlaceholderInItsBox, IsNeverWiderThanItsBox) {
  // The placeholder's natural width is the width available to it, and in a table that must not
  // count as a wish for room. If it did, a single icon would push its cell out to the whole pane.
  HtmlMailBody body(GetParam().html, [](const QString&, const auto&) { return answer(true); });
  body.resize(600, 400);
  // Without a slot the loop below would check nothing and pass.
  ASSERT_FALSE(body.layout()->slotRects().isEmpty());
  for (const QRectF& slot : body.layout()->slotRects()) EXPECT_LE(slot.width(), GetParam().widest);
  EXPECT_LE(body.documentSize().width(), 604) << "a pixel or two of rounding at most";
  EXPECT_FALSE(body.horizontalScrollBar()->isVisible());
  writeScreenshot(&body, u"body-placeholder-"_s + QString::fromLatin1(GetParam().name));
}

// Where the limits come from: the icon's cell declares 25; five equal columns share a pane of 600,
// so 120 each; a width of 500 inside a column of 200 is held to 200. In a table without any width
// the placeholder may not stretch it to the pane.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PlaceholderInItsBox,
    ::testing::Values(
        BoxedCase{"IconCell",
                  u"<table><tr><td width=\"25\"><img data-zn-blocked-src=\"x\" alt=\"Icon\"></td>"
                  u"<td>Your order has shipped and is on its way to you.</td></tr></table>"_s,
                  25},
        BoxedCase{"FiveInARow",
                  u"<table width=\"100%\"><tr>"_s +
                      QString(u"<td><img data-zn-blocked-src=\"x\" alt=\"Product\"></td>"_s).repeated(5) +
                      u"</tr></table>"_s,
                  120},
        // No width anywhere: the table is as wide as what else is in it, not as the pane.
        BoxedCase{"IconsInATableOfNoWidth",
                  u"<table align=\"center\"><tr>"_s +
                      QString(u"<td><a href=\"https://social.example/\"><img "
                              u"data-zn-blocked-src=\"x\" alt=\"Social\"></a></td>"_s)
                          .repeated(5) +
                      u"</tr></table>"_s,
                  120},
        BoxedCase{"BesideTextInACellOfNoWidth",
                  u"<table><tr><td><img data-zn-blocked-src=\"x\" alt=\"Logo\"></td>"
                  u"<td>Thanks for your order</td></tr></table>"_s,
                  300},
        BoxedCase{"DeclaredWiderThanItsColumn",
                  u"<div style=\"width:200px\"><img data-zn-blocked-src=\"x\" width=\"500\" "
                  u"height=\"100\" alt=\"Wide\"></div>"_s,
                  200}),
    [](const auto& info) { return std::string(info.param.name); });

// An image on its way keeps the room of its placeholder, so the text below it moves once, when
// the picture arrives, not twice.
TEST(HtmlBodyImages, AnImageLoadingKeepsTheRoomOfItsPlaceholder) {
  // The system accepts the connection on behalf of a listening socket, so the client sends its
  // request and then waits for an answer that does not come. That keeps the image in the loading
  // state for as long as the test needs it. The port is whichever one is free.
  QTcpServer silent;  // takes the request and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const QString source = u"http://127.0.0.1:"_s + QString::number(silent.serverPort()) + u"/hero.png"_s;
  const QString html = u"<p>Top</p><img src=\""_s + source +
                       u"\" width=\"300\" height=\"120\" alt=\"Hero\"><p>Below</p>"_s;
  // The same mail twice: `held` shows the placeholder and serves as the measure, `loading` is
  // allowed to fetch. They differ in the last argument alone, so a difference in layout can come
  // only from the loading state.
  HtmlMailBody held(html, [](const QString&, const auto&) { return answer(true); }, true);
  HtmlMailBody loading(html, [](const QString&, const auto&) { return answer(true); });
  for (HtmlMailBody* body : {&held, &loading}) {
    body->resize(600, 400);
    body->show();
  }
  // Confirms that the fetch has begun. Measured before that, the slot would still be the one from
  // the first layout and the test would pass without looking at a loading image.
  ASSERT_TRUE(spinUntil([&] { return loading.imagesInFlight() == 1; }));
  settle();
  ASSERT_EQ(loading.layout()->slotRects().size(), 1);
  EXPECT_EQ(loading.layout()->slotRects()[0].size(), QSizeF(300, 120));
  const auto below = drawnWord(loading, u"Below"_s), heldBelow = drawnWord(held, u"Below"_s);
  ASSERT_TRUE(below && heldBelow);
  // Comparing the paragraph below the image catches a change in spacing or line height too, which
  // the slot's own size would not reveal.
  EXPECT_EQ(below->rect.top(), heldBelow->rect.top());
  writeScreenshot(&loading, u"body-image-loading"_s);
}

TEST(HtmlBodyScroll, AMailWiderThanThePaneScrollsSidewaysAndOpensAtItsStart) {
  // 800 px of table in a pane of 500. The width stands both in the attribute and in the style, so
  // the table cannot shrink to fit.
  HtmlMailBody wide(u"<table width=\"800\" style=\"width:800px\"><tr><td>Left edge</td>"
                    u"<td align=\"right\">Right edge</td></tr></table>"_s,
                    [](const QString&, const auto&) { return answer(true); });
  wide.resize(500, 200);
  wide.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wide));
  EXPECT_GE(wide.documentSize().width(), 800);
  ASSERT_TRUE(wide.horizontalScrollBar()->isVisible());
  EXPECT_EQ(wide.horizontalScrollBar()->value(), 0);
  // The bar's range is exactly what does not fit: the document's width less the pane's 500. With a
  // smaller range the right edge could not be reached, with a larger one the mail would scroll
  // past its end.
  EXPECT_EQ(wide.horizontalScrollBar()->maximum(), wide.documentSize().width() - 500);
  const auto left = drawnWord(wide, u"Left"_s);
  ASSERT_TRUE(left.has_value());
  EXPECT_LT(left->rect.left(), 20);
  // Scrolled to its end, the right edge comes into the pane.
  wide.horizontalScrollBar()->setValue(wide.horizontalScrollBar()->maximum());
  const auto right = drawnWord(wide, u"Right"_s);
  ASSERT_TRUE(right.has_value());
  EXPECT_LE(right->rect.right(), 500);
  // The body asks for the height of the mail plus that of the bar, so the bar takes its own room
  // and does not cover the last line.
  EXPECT_GE(wide.height(), wide.documentSize().height() + wide.horizontalScrollBar()->height());
  writeScreenshot(&wide, u"body-wide-table"_s);

  // The opposite case: a table of 100% and a paragraph that wraps must not bring up the bar. The 4
  // px above 500 allow for rounding in the layout.
  HtmlMailBody fitting(u"<table width=\"100%\"><tr><td>A table that fits the pane.</td></tr></table>"
                       u"<p>And a paragraph long enough to wrap at the width of the pane it is in.</p>"_s,
                       [](const QString&, const auto&) { return answer(true); });
  fitting.resize(500, 200);
  fitting.show();
  EXPECT_LE(fitting.documentSize().width(), 504);
  EXPECT_FALSE(fitting.horizontalScrollBar()->isVisible());
}

// A wide mail taller than the list keeps its sideways bar at the bottom of the list, not at the
// mail's far end, and turns sideways with Shift and the wheel or with a tilt wheel.
TEST(HtmlBodyScroll, TheSidewaysBarStaysInSightAndFollowsTheWheel) {
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  // With no margins the body starts at the very top of the list and fills its width, so the
  // positions below need no correction.
  column->setContentsMargins(0, 0, 0, 0);
  auto* body = new HtmlMailBody(
      u"<table width=\"900\" style=\"width:900px\"><tr><td>Left edge</td></tr></table>"_s +
          QString(u"<p>A line of the long mail.</p>"_s).repeated(60),
      [](const QString&, const auto&) { return answer(true); });
  column->addWidget(body);
  column->addStretch();
  area.setWidget(content);
  area.resize(520, 300);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  settle();
  QScrollBar* sideways = body->horizontalScrollBar();
  ASSERT_TRUE(sideways->isVisible());
  // Makes sure the mail is much taller than the list. In a mail that fits, the end of the body and
  // the bottom of the list would be the same place and the checks on the bar would tell nothing.
  ASSERT_GT(body->height(), 2 * area.viewport()->height());
  // The bar's lower edge in the viewport's coordinates. It is a lambda because the bar is a child
  // of the body and has to be moved against the scrolling to stay where it is.
  const auto barBottom = [&] {
    return sideways->mapTo(area.viewport(), QPoint(0, sideways->height())).y();
  };
  EXPECT_EQ(barBottom(), area.viewport()->height());
  area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
  EXPECT_EQ(barBottom(), area.viewport()->height());
  writeScreenshot(&area, u"body-sideways-bar-in-sight"_s);
  // At the mail's end the bar lies under its last line.
  area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
  // Here the bar stops following the list and takes its place under the document, measured in the
  // body's own coordinates: the document's origin plus its height.
  EXPECT_EQ(sideways->y(), body->documentOrigin().y() + body->documentSize().height());

  const int down = area.verticalScrollBar()->value();
  const QPoint at = body->rect().center();
  // Sends the body one wheel step and returns whether it was accepted. An angle of 120 is one
  // notch of an ordinary wheel; x is the tilt, y the usual turn, and negative values move towards
  // the end.
  const auto turn = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent wheel(at, body->mapToGlobal(at), {}, angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(body, &wheel);
    return wheel.isAccepted();
  };
  turn({0, -120}, Qt::ShiftModifier);
  // Remembered after the Shift step so that the tilt steps can be measured against it: one notch
  // to the right must go further, and one notch back must return to precisely this value.
  const int shifted = sideways->value();
  EXPECT_GT(shifted, 0);
  turn({-120, 0}, Qt::NoModifier);
  EXPECT_GT(sideways->value(), shifted);
  turn({120, 0}, Qt::NoModifier);
  EXPECT_EQ(sideways->value(), shifted);
  // None of the sideways steps may have leaked through to the list, or the mail would drift up or
  // down while it is moved sideways.
  EXPECT_EQ(area.verticalScrollBar()->value(), down);
  // An upright wheel is left to the list around the body.
  EXPECT_FALSE(turn({0, 120}, Qt::NoModifier));
  EXPECT_EQ(sideways->value(), shifted);
}

// ----- plain text ---------------------------------------------------------------------------

TEST(TextBlocks, SplitsQuotesAndParagraphs) {
  // Lines of nothing but white space make no block at all, so the caller can recognise an empty
  // message by the empty list.
  EXPECT_EQ(textBlocks(u"\n  \r\n \t"_s), QList<TextBlock>{});
  // The quote marks and the blank after each are removed, CRLF becomes a plain line break, and
  // neighbouring quoted lines form one block.
  EXPECT_EQ(textBlocks(u"> a\r\n> b"_s), (QList<TextBlock>{{true, u"a\nb"_s}}));
  EXPECT_EQ(textBlocks(u"One\n\nTwo"_s),
            (QList<TextBlock>{{false, u"One"_s}, {false, u"Two"_s}}));
  // A no-break space and a byte order mark ahead of the marks do not hide a quote. From ">> >x"
  // the leading ">>" and one blank go and ">x" stays; the bare ">" adds an empty line, hence the
  // line break at the end. "Bye" starts a new block although no blank line comes before it.
  EXPECT_EQ(textBlocks(u"Hi\n\u00A0\uFEFF>> >x\n>\nBye"_s),
            (QList<TextBlock>{{false, u"Hi"_s}, {true, u">x\n"_s}, {false, u"Bye"_s}}));
}

// The segments in order, joined together, give back the text character for character; one without
// an address is plain text.
struct LinkifyCase {
  QString text;
  QList<LinkSegment> segments;
};

class Linkify : public ::testing::TestWithParam<LinkifyCase> {};

TEST_P(Linkify, FindsLinksAndLeavesTheirPunctuation) {
  EXPECT_EQ(linkify(GetParam().text), GetParam().segments);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Linkify,
    ::testing::Values(
        LinkifyCase{u"See www.example.com."_s,
                    {{u"See "_s, {}}, {u"www.example.com"_s, u"https://www.example.com"_s}, {u"."_s, {}}}},
        // A no-break space ends a link as any white space does.
        LinkifyCase{u"www.example.com\u00A0now"_s,
                    {{u"www.example.com"_s, u"https://www.example.com"_s}, {u"\u00A0now"_s, {}}}},
        LinkifyCase{u"(https://en.example.org/wiki/A_(b))"_s,
                    {{u"("_s, {}},
                     {u"https://en.example.org/wiki/A_(b)"_s, u"https://en.example.org/wiki/A_(b)"_s},
                     {u")"_s, {}}}},
        LinkifyCase{u"HTTPS://EXAMPLE.COM"_s, {{u"HTTPS://EXAMPLE.COM"_s, {}}}},
        LinkifyCase{u"Mail ann.lee+x@mail.example.org!"_s,
                    {{u"Mail "_s, {}},
                     {u"ann.lee+x@mail.example.org"_s, u"mailto:ann.lee+x@mail.example.org"_s},
                     {u"!"_s, {}}}},
        LinkifyCase{u"mailto:bo@example.com?subject=Hi"_s,
                    {{u"mailto:bo@example.com?subject=Hi"_s, u"mailto:bo@example.com?subject=Hi"_s}}}));

TEST(PlainTextBody, ShowsMarkupAsTextAndTapsLinksWithoutText) {
  QList<Tap> taps;
  PlainTextBody body(u"<b>x</b> at www.example.com\n\n> quoted"_s,
                     [&](const QString& address, const std::optional<QString>& text) {
                       taps.append({address, text});
                       return answer(true);
                     });
  body.resize(400, 200);
  body.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&body));
  EXPECT_TRUE(body.toPlainText().startsWith(u"<b>x</b>"_s));
  clickText(&body, u"example"_s);
  ASSERT_EQ(taps.size(), 1);
  EXPECT_EQ(taps[0].address, u"https://www.example.com"_s);
  EXPECT_EQ(taps[0].text, std::nullopt);
}

// The links of a document as shown: each anchor's text, adjacent pieces of one anchor joined.
QStringList linksIn(const QTextDocument* document) {
  QStringList links;
  QString href;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isAnchor()) {
        // Plain text in between ends a link, so two links to the same address with words between
        // them count as two.
        href.clear();
        continue;
      }
      // href holds an address only right after an anchor fragment, and that fragment has already
      // added an entry, so there is a last one to extend.
      if (format.anchorHref() == href) links.last() += it.fragment().text();
      else links << it.fragment().text();
      href = format.anchorHref();
    }
    // A link does not continue into the next paragraph: two lines that each begin or end with the
    // same address stay two links.
    href.clear();
  }
  return links;
}

// Builds the body to its end, a piece per turn of the loop.
void complete(PlainTextBody& body) {
  // The assertion returns from this helper and not from the test that called it, so after a
  // timeout the caller carries on and its own checks fail as well.
  ASSERT_TRUE(spinUntil([&] { return body.isComplete(); }));
}

TEST(PlainTextBody, ALongTextComesInPiecesAndShowsAllOfIt) {
  QStringList lines;
  QString expected;
  for (int i = 0; lines.join(u'\n').size() < 4 * PlainTextBody::kPieceChars; ++i) {
    if (i == 300) {
      // A quote in the middle: its marks go, it stays a block of its own.
      lines << u""_s << u"> quoted %1"_s.arg(i) << u">"_s << u"> more"_s << u""_s;
      // The five lines added for the quote become three when shown: the blank line before and
      // after it merely separate blocks, and the bare ">" turns into an empty line inside the
      // quote.
      expected += u"quoted %1\n\nmore\n"_s.arg(i);
      continue;
    }
    lines << u"Line %1 of a long log, see https://example.com/x?id=%1 now."_s.arg(i);
    expected += lines.last() + u'\n';
  }
  // The loop ends each line with a break, but the document has none after its last line.
  expected.chop(1);
  bool done = false;
  PlainTextBody body(lines.join(u'\n'), [](const QString&, const auto&) { return answer(true); });
  // Connecting after the construction is early enough, because the constructor builds just the
  // first piece and the rest needs the event loop, which has not run yet.
  QObject::connect(&body, &PlainTextBody::completed, [&] { done = true; });
  EXPECT_FALSE(body.isComplete()) << "more than one piece";
  EXPECT_TRUE(expected.startsWith(body.toPlainText())) << "the first piece at once";
  // A prefix test alone would also pass with an empty body. The first piece must fill a good part
  // of its size, so the reader sees text before the rest has been built.
  EXPECT_GT(body.toPlainText().size(), PlainTextBody::kPieceChars / 2);
  complete(body);
  EXPECT_TRUE(done);
  EXPECT_EQ(body.toPlainText(), expected);
  // Each ordinary line holds one link and the five lines of the quote hold none. A link cut in two
  // at a piece's end would raise the number.
  EXPECT_EQ(linksIn(body.document()).size(), lines.size() - 5);
}

TEST(PlainTextBody, ALineLongerThanAPieceKeepsEveryLinkWhole) {
  // One line of words with a link every few hundred characters, so some cross a piece's end.
  QString line;
  QStringList addresses;
  for (int i = 0; line.size() < 3 * PlainTextBody::kPieceChars; ++i) {
    // 36 words of five characters lie between two links, about 180 characters. The number in each
    // address makes it unique, so a lost, doubled or swapped link shows up in the comparison.
    if (i % 37 == 0) {
      addresses << u"https://example.com/a/very/long/path/to/page-%1?with=query&and=more"_s.arg(i);
      line += addresses.last() + u' ';
    } else {
      line += u"word "_s;
    }
  }
  // Each word and each link adds a blank after itself, so the line would end in one; it is removed
  // so that the comparison does not depend on how trailing blanks are treated.
  line = line.trimmed();
  QList<QString> tapped;
  PlainTextBody body(u"Before\n"_s + line + u"\nAfter"_s, [&](const QString& address, const auto&) {
    tapped << address;
    return answer(true);
  });
  complete(body);
  EXPECT_EQ(body.toPlainText(), u"Before\n"_s + line + u"\nAfter"_s) << "still three lines";
  const QStringList links = linksIn(body.document());
  // An assertion and not an expectation, because the loop below reads both lists by the same
  // index.
  ASSERT_EQ(links.size(), addresses.size());
  for (qsizetype i = 0; i < links.size(); ++i)
    ASSERT_EQ(links[i].toStdString(), addresses[i].toStdString()) << i;
}

TEST(PlainTextBody, AQuoteFarDownALongTextHasItsBarWhereItIsPainted) {
  // Thousands of lines put the quote far below the first view and into a later piece. A bar placed
  // by the layout as it was after the first piece would end up in the wrong place.
  QString text = QString(u"An ordinary line of the message body.\n"_s).repeated(3000);
  text += u"\n> The quoted line far down\n> and its second line\n\nThe end."_s;
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* body = new PlainTextBody(text, [](const QString&, const auto&) { return answer(true); });
  area.setWidget(body);
  area.resize(500, 300);
  area.show();
  complete(*body);
  QCoreApplication::processEvents();
  const QTextCursor quote = body->document()->find(u"The quoted line far down"_s);
  ASSERT_FALSE(quote.isNull());
  const QRect line = body->cursorRect(quote);
  // The margin of 200 keeps the quote away from the edge of the view, so it lies well inside the
  // part grabbed below.
  area.ensureVisible(line.x(), line.center().y(), 0, 200);
  QCoreApplication::processEvents();
  // Only the part in view is painted, as the scroll area paints it.
  const QRect visible(QPoint(0, area.verticalScrollBar()->value()), area.viewport()->size());
  const QImage image = body->grab(visible).toImage();
  // One pixel inside the document's margin, where the bar stands to the left of the quoted text.
  const int x = int(body->document()->documentMargin()) + 1;
  // The cursor's rectangle is in the body's coordinates, while the grabbed image starts at the top
  // of the visible part, so that distance is taken off.
  const int y = line.center().y() - visible.top();
  EXPECT_EQ(image.pixelColor(x, y), ui::activeTheme().colors.outlineVariant);
}

TEST(PlainTextBody, ANewTextStopsThePiecesOfTheOldOne) {
  const QString big = QString(u"x https://old.example/ y\n"_s).repeated(10'000);
  PlainTextBody body(big, [](const QString&, const auto&) { return answer(true); });
  // If the old text were already complete, no piece of it would be outstanding and the test would
  // have nothing to stop.
  ASSERT_FALSE(body.isComplete());
  body.setText(u"Short and new"_s);
  EXPECT_TRUE(body.isComplete());
  // Pieces are built on later turns of the event loop. Two turns give one left over from the old
  // text the chance to run, and it would then append its lines to the new text.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(body.toPlainText(), u"Short and new"_s);
}

// A body open while the theme changes takes the new theme's text colour: no dark on dark.
TEST(PlainTextBody, FollowsTheThemeWhileOpen) {
  // Light is already the theme between tests; the scope is here for its destructor, which brings
  // light back after the switch to dark further down, even if an assertion ends the test early.
  ThemeScope light(false);
  // The palette belongs to the application and is separate from the active theme, so it is set
  // along with it at each switch. ThemeScope does not touch it, hence the line at the end of the
  // test that sets it back.
  QApplication::setPalette(QuillpostTheme::light().palette());
  PlainTextBody body(u"Plain words\n\n> and a quote"_s, [](const QString&, const auto&) { return answer(true); });
  body.resize(400, 200);
  body.show();
  // A cursor's charFormat describes the character before it. At the start of the match that would
  // be the character ahead of the word, so the cursor goes one further, behind the word's first
  // letter.
  const auto colourOf = [&](const QString& shown) {
    const QTextCursor found = body.document()->find(shown);
    QTextCursor inside(body.document());
    inside.setPosition(found.selectionStart() + 1);
    return inside.charFormat().foreground().color();
  };
  EXPECT_EQ(colourOf(u"Plain"_s), QuillpostTheme::light().colors.onSurface);
  ui::setActiveTheme(QuillpostTheme::dark());
  QApplication::setPalette(QuillpostTheme::dark().palette());
  // Changing the palette reaches the widgets through events, so the loop has to run before the
  // colours are read again.
  QApplication::processEvents();
  EXPECT_EQ(colourOf(u"Plain"_s), QuillpostTheme::dark().colors.onSurface);
  EXPECT_EQ(colourOf(u"quote"_s), QuillpostTheme::dark().colors.onSurfaceVariant);
  QApplication::setPalette(QuillpostTheme::light().palette());
}

// White space alone counts as no text: the reader gets a sentence in place of an empty area that
// could be taken for a mail still loading.
TEST(PlainTextBody, NoTextSaysSo) {
  PlainTextBody body(u" \n\n "_s, [](const QString&, const auto&) { return answer(true); });
  EXPECT_EQ(body.toPlainText(), u"(This message has no text.)"_s);
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// One mail for the gallery. Its name goes into the screenshot's file name and not into a test
// name, so hyphens are fine here.
struct BodyCase {
  const char* name;
  QString html;  // empty: a plain-text body
  QString text;
  QString shows;
  // Text that must not be shown; when empty, nothing is checked.
  QString hides;
  // The number of images the pre-pass must report. Above 0 it also puts the blocked-images notice
  // over the body, as a mail with held-back images has it.
  int blockedImages = 0;
};

// Five marked images, of which four are reported: the large one and an icon in each of the three
// cells. The last, declared 1 by 1, is dropped as a tracking pixel, which is why the case expects
// 4.
QString springSale() {
  QString html = u"<table width=\"600\" bgcolor=\"#ffffff\"><tr><td><h1>Spring sale</h1>"
                 u"<img data-zn-blocked-src=\"https://cdn.example/hero.png\" width=\"600\" "
                 u"height=\"240\" alt=\"Flowers in a garden\"></td></tr><tr>"_s;
  for (int i = 0; i < 3; ++i) {
    html += u"<td><img data-zn-blocked-src=\"https://cdn.example/i.png\" width=\"32\">"
            u"<p>Item <b>"_s + QString::number(i) + u"</b></p></td>"_s;
  }
  return html + u"</tr></table><p><a href=\"https://shop.example/\">Shop now</a></p>"
                u"<img data-zn-blocked-src=\"https://t.example/p.gif\" width=1 height=1>"_s;
}

// Each body drawn in light and dark, for a look at the PNGs, with what it must and must not show.
TEST(BodyGallery, EachBodyInBothThemes) {
  const BodyCase cases[] = {
      {"newsletter", springSale(), {}, u"Spring sale"_s, {}, 4},
      {"plain-links", {}, u"See www.example.com or mail ann@example.com.\n\nThanks"_s,
       u"www.example.com"_s, {}, 0},
      {"quoted-reply", {}, u"Sounds good.\n\nOn Monday Ann wrote:\n> Shall we meet?\n> At 10?"_s,
       u"Shall we meet?"_s, u">"_s, 0},
      {"misleading-link", u"<p>Log in at <a href=\"https://evil.example/\">www.bank.example</a></p>"_s,
       {}, u"www.bank.example"_s, {}, 0},
      {"idn-homograph", u"<p><a href=\"https://xn--pple-43d.com/\">Your account</a></p>"_s, {},
       u"Your account"_s, {}, 0},
      {"script-links", u"<p><a href=\"javascript:alert(1)\">Run</a> "
                       u"<a href=\"data:text/html,x\">Data</a></p>"_s, {}, u"Run"_s, {}, 0},
      {"tracking-pixel", u"<p>Hi</p><img data-zn-blocked-src=\"https://t.example/o\" width=\"1\" "
                         u"height=\"1\">"_s, {}, u"Hi"_s, {}, 0},
      {"form", u"<form action=\"https://x.example\"><p>Rate us</p><input name=q>"
               u"<button>Send</button></form>"_s, {}, u"Rate us"_s, u"Send"_s, 0},
      {"script", u"<p>Visible</p><script>document.write('Injected')</script>"_s, {},
       u"Visible"_s, u"Injected"_s, 0},
      {"dark-page", u"<body bgcolor=\"#000000\" text=\"#ffffff\"><h2>Night edition</h2>"
                    u"<p>Light text on a dark page, <a href=\"https://news.example/\">read on</a>.</p>"
                    u"<p><font color=\"#ffcc00\">In colour too</font></p></body>"_s,
       {}, u"Light text on a dark page"_s, {}, 0},
  };
  for (const bool dark : {false, true}) {
    ThemeScope theme(dark);
    for (const BodyCase& c : cases) {
      SCOPED_TRACE(c.name);
      QWidget page;
      // The theme's surface colour has to be set by hand, since a bare widget takes its background
      // from the application's palette, which does not change with the theme here.
      page.setAutoFillBackground(true);
      QPalette palette = page.palette();
      palette.setColor(QPalette::Window, ui::activeTheme().colors.surface);
      page.setPalette(palette);
      auto* column = new QVBoxLayout(&page);
      column->setContentsMargins(16, 16, 16, 16);
      QString shown;
      auto onLink = [](const QString&, const auto&) { return answer(true); };
      if (c.html.isEmpty()) {
        // The layout gives the body to `page` as a child, so it is deleted with the page at the
        // end of each round, before the next one is built.
        auto* body = new PlainTextBody(c.text, onLink);
        column->addWidget(body);
        shown = body->toPlainText();
      } else {
        if (c.blockedImages > 0) column->addWidget(new BlockedImagesBanner([] {}, false));
        auto* body = new HtmlMailBody(c.html, onLink);
        column->addWidget(body);
        // 608 is the page's 640 less the margin of 16 on both sides. The text is read on the next
        // line, before the page is shown and its layout has run, so the body needs its final width
        // by now.
        body->resize(608, 100);
        shown = laidOutText(*body);
        EXPECT_EQ(body->prepared().images.size(), c.blockedImages);
      }
      // Takes up the spare height, so a short mail stays at the top instead of being stretched
      // over the page.
      column->addStretch();
      page.resize(640, 480);
      page.show();
      QApplication::processEvents();
      // The height a body needs depends on its width, which is settled only once the page has been
      // shown at 640. The second resize then makes the page tall enough for the whole mail, with
      // 480 as the least, and the screenshot cuts nothing off.
      page.resize(640, std::max(480, column->sizeHint().height()));
      QApplication::processEvents();
      EXPECT_TRUE(shown.contains(c.shows)) << shown.toStdString();
      if (!c.hides.isEmpty()) {
        EXPECT_FALSE(shown.contains(c.hides)) << shown.toStdString();
      }
      writeScreenshot(&page, u"body-"_s + QString::fromLatin1(c.name) + (dark ? u"-dark"_s : u"-light"_s));
    }
  }
}

}  // namespace
}  // namespace qp::test
