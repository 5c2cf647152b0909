// A paint draws one band of a body: the pixels it gives are those of the whole document drawn
// and cut to the band, and it does not walk the far-away rest of a long body. A frozen layout
// (its drawing kept, the engine's document let go) draws the same pixels, and answers the same.

#include "core/theme/quillpost_theme.h"
#include "features/message/body/html_layout.h"
#include "helpers/screenshot.h"
#include "layout_look.h"
#include "platform/ui/theme.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <optional>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kWidth = 600;
constexpr int kBand = 240;

QString repeated(int times, const std::function<QString(int)>& piece) {
  QString html;
  for (int i = 0; i < times; ++i) html += piece(i);
  return html;
}

QString paragraphs(int count) {
  return repeated(count, [](int i) {
    return u"<p style='background:#eef;border:1px solid #99c'>Paragraph %1 of filler words.</p>"_s
        .arg(i);
  });
}

QString nested(int depth, const QString& inner) {
  QString html = inner;
  for (int level = 0; level < depth; ++level)
    html = u"<table border=1 cellpadding=3 style='background:#%1'><tr><td>%2</td><td>side</td>"
           u"</tr></table>"_s.arg(level % 2 ? u"fee"_s : u"efe"_s, html);
  return html;
}

// What a band may be drawn wrong by: boxes drawn outside their parents, shifted or placed away
// from where the document flow has them.
struct BodyCase {
  const char* name;
  QString html;
  int images = 0;  // slots qp-img:0 … of 120 × 60
};

QList<SlotBox> slotsOf(const BodyCase& body) {
  return QList<SlotBox>(body.images, SlotBox{SlotBox::Kind::picture, QSizeF(120, 60)});
}

// Paints each slot in a colour of its own, as a loaded picture would be.
void paintPicture(QPainter& painter, int index, const QRectF& rect) {
  painter.fillRect(rect, QColor::fromHsv((index * 37) % 360, 160, 220));
}

std::vector<BodyCase> bodies() {
  return {
      {"DeepTables", repeated(12, [](int i) {
         return nested(5, u"row %1 <b>bold</b> and more words to wrap in the cell"_s.arg(i));
       })},
      {"Floats", repeated(30, [](int i) {
         return u"<div><div style='float:%1;width:120px;height:%2px;background:#fc9;"
                u"border:2px solid #c60'>float %3</div>text beside</div>"_s
             .arg(i % 2 ? u"left"_s : u"right"_s).arg(60 + i * 7).arg(i);
       }) + paragraphs(10)},
      {"Absolute",
       paragraphs(10) + u"<div style='position:relative;height:10px'>"_s +
           u"<div style='position:absolute;top:900px;left:40px;width:300px;height:200px;"
           u"background:#c9f;z-index:2'>placed far down</div>"
           u"<div style='position:absolute;top:-150px;right:0;width:200px;height:90px;"
           u"background:#9cf;z-index:-1'>placed up</div></div>"_s +
           paragraphs(10)},
      {"Relative",
       u"<div style='height:10px'><div style='position:relative;top:850px;background:#fcc'>"
       u"shifted down a long way</div></div>"_s +
           paragraphs(40) +
           u"<div style='height:10px'><div style='position:relative;top:-700px;left:30px;"
           u"background:#cfc'>shifted up</div></div>"_s +
           paragraphs(8)},
      {"OverflowingChildren",
       u"<div style='height:20px;background:#ddd'><div style='height:1400px;width:200px;"
       u"background:#c36'>tall child of a short box</div></div>"_s +
           paragraphs(20)},
      {"NegativeMargins", paragraphs(30) +
                              u"<div style='margin-top:-600px;margin-left:-20px;background:#ff9;"
                              u"height:80px'>pulled up</div>"_s +
                              paragraphs(20) +
                              u"<div style='margin-bottom:-400px;height:10px'></div>"
                              u"<div style='background:#9ff'>after a negative margin</div>"_s},
      {"ListMarkers",
       u"<ol style='font-size:22px'>"_s + repeated(60, [](int i) {
         return u"<li style='line-height:40px'>%1 item</li>"_s.arg(i);
       }) + u"</ol><ul style='list-style-position:inside'>"_s +
           repeated(30, [](int i) { return u"<li>bullet %1</li>"_s.arg(i); }) +
           u"</ul><ul><li style='height:0;overflow:visible'></li><li>last</li></ul>"_s},
      {"OverflowHidden", repeated(10, [](int i) {
         return u"<div style='overflow:hidden;height:%1px;border:3px solid #363;"
                u"border-radius:12px'>%2</div>"_s
             .arg(90 + i * 10).arg(paragraphs(6));
       })},
      {"Scrolled",
       u"<div style='overflow:auto;height:300px;border:1px solid #000'>"_s + paragraphs(30) +
           u"</div>"_s + paragraphs(20)},
      {"InlineBoxes", repeated(40, [](int i) {
         return u"<p>Words <span style='background:#fd8;border:2px solid #a60;padding:6px'>"
                u"a span %1 across lines of text that wraps round and round the paragraph's "
                u"width to give it several line boxes</span> after.</p>"_s
             .arg(i);
       })},
      {"Fixed", u"<div style='position:fixed;top:5px;left:5px;width:100px;height:40px;"
                u"background:#f6c'>fixed</div>"_s + paragraphs(40)},
      {"Tall", paragraphs(600)},
      {"Images", repeated(40, [](int i) {
         return u"<p>Picture %1 <img src='qp-img:%1' width=120 height=60> in a line, "
                u"<a href='https://a.example/%1'>and a link</a></p>"_s.arg(i);
       }), 40},
      {"ClippedRoundCards", repeated(30, [](int i) {
         return u"<div style='border-radius:18px;overflow:hidden;margin:8px;"
                u"background:#fce'><div style='overflow:hidden;"
                u"height:50px'><p style='font-style:italic;font-size:%1px'>card %2 "
                u"<u>underlined</u></p></div></div>"_s.arg(18 + i % 20).arg(i);
       })},
  };
}

// Three bands down the document, and a strip at its left edge (where list markers stand).
enum class Band { top, middle, end, leftEdge };

// Whether the band is drawn by the layout with its document or by a frozen one.
enum class DrawnBy { live, frozen };

std::string bandName(const std::tuple<BodyCase, Band, DrawnBy>& param) {
  const auto& [body, band, drawn] = param;
  return std::string(body.name) +
         (band == Band::top      ? "Top"
          : band == Band::middle ? "Middle"
          : band == Band::end    ? "End"
                                 : "LeftEdge") +
         (drawn == DrawnBy::frozen ? "Frozen" : "");
}

class DrawnBand : public ::testing::TestWithParam<std::tuple<BodyCase, Band, DrawnBy>> {};

TEST_P(DrawnBand, IsTheWholeDocumentCut) {
  const auto& [body, band, drawn] = GetParam();
  HtmlLayout layout(body.html, lightLook(), slotsOf(body));
  layout.render(kWidth);
  const QSize size = layout.size().expandedTo(QSize(kWidth, kBand));
  ASSERT_GT(size.height(), 3 * kBand) << "the body is too short for three bands";

  QImage whole(size, QImage::Format_ARGB32);
  whole.fill(Qt::white);
  {
    QPainter p(&whole);
    layout.draw(p, QRectF(QPointF(), size), paintPicture);
  }
  std::optional<HtmlLayout> frozen;
  if (drawn == DrawnBy::frozen) {
    frozen.emplace(body.html, lightLook(), slotsOf(body));
    frozen->render(kWidth);
    frozen->freeze();
    ASSERT_EQ(frozen->size(), layout.size());
  }
  const HtmlLayout& drawing = frozen ? *frozen : layout;
  const int top = band == Band::top ? 0
                  : band == Band::end ? size.height() - kBand
                                      : size.height() / 2 - kBand / 2;
  const QRect area(0, top, band == Band::leftEdge ? 30 : size.width(), kBand);
  // As a paint event draws: the painter clipped to the exposed band, the document moved up.
  QImage part(area.size(), QImage::Format_ARGB32);
  part.fill(Qt::white);
  {
    QPainter p(&part);
    p.translate(0, -top);
    p.setClipRect(area);
    drawing.draw(p, QRectF(area), paintPicture);
  }
  const QImage expected = whole.copy(area);
  const QString name = u"band-"_s + QString::fromStdString(bandName(GetParam()));
  if (band == Band::middle || part != expected) writeScreenshot(part, name);
  if (part != expected) writeScreenshot(expected, name + u"-expected"_s);
  EXPECT_TRUE(part == expected) << body.name << ": the band at " << top
                                << " differs from the whole document cut there";
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, DrawnBand,
    ::testing::Combine(::testing::ValuesIn(bodies()),
                       ::testing::Values(Band::top, Band::middle, Band::end, Band::leftEdge),
                       ::testing::Values(DrawnBy::live, DrawnBy::frozen)),
    [](const auto& info) { return bandName(info.param); });

// A long body of numbered items: the engine draws a list marker's number without testing it
// against the clip, so the numbers drawn tell which elements a paint walked.
struct LongCase {
  const char* name;
  QString open;  // what each list stands in
  QString close;
};

QString items(int count) {
  return u"<ol>"_s + repeated(count, [](int i) { return u"<li>item %1</li>"_s.arg(i); }) +
         u"</ol>"_s;
}

class LongBody : public ::testing::TestWithParam<std::tuple<LongCase, DrawnBy>> {};

TEST_P(LongBody, APaintOfABandWalksOnlyWhatIsNearIt) {
  const auto& [shape, by] = GetParam();
  QString html;
  for (int block = 0; block < 40; ++block) html += shape.open + items(100) + shape.close;
  HtmlLayout layout(html, lightLook(), {});
  layout.render(kWidth);
  if (by == DrawnBy::frozen) layout.freeze();
  const QSize size = layout.size();
  ASSERT_GT(size.height(), 40 * 100 * 15);
  QImage image(kWidth, kBand, QImage::Format_ARGB32);
  const QRectF band(0, size.height() / 2, kWidth, kBand);
  QPainter p(&image);
  p.translate(0, -band.top());
  QList<DrawnText> drawn;
  layout.draw(p, band, {}, &drawn);
  int near = 0, far = 0;
  // A marker stands a line beside its item: what lies within a few lines is near.
  const QRectF nearby = band.adjusted(-kWidth, -60, kWidth, 60);
  for (const DrawnText& text : drawn) (nearby.intersects(text.rect) ? near : far)++;
  EXPECT_GT(near, 0);
  EXPECT_EQ(far, 0) << "of " << drawn.size() << " texts drawn, " << far << " lie far from the band";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LongBody,
    ::testing::Combine(
        ::testing::Values(
            LongCase{"Flat", {}, {}},
            LongCase{"InTableCells", u"<table><tr><td>"_s, u"</td><td>beside</td></tr></table>"_s},
            LongCase{"InNestedBlocks", u"<div><div style='padding:4px'><section>"_s,
                     u"</section></div></div>"_s},
            LongCase{"InPositionedBoxes", u"<div style='position:relative'>"_s, u"</div>"_s}),
        ::testing::Values(DrawnBy::live, DrawnBy::frozen)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == DrawnBy::frozen ? "Frozen" : "");
    });

}  // namespace
}  // namespace qp::test
