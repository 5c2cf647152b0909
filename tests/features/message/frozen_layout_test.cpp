// A frozen layout keeps its drawing and its answers and lets the engine's document go: every
// mail of the corpus draws the same pixels as the layout that still has its document, and its
// texts, links, images and in-page targets stand where they stood.

#include "features/message/body/html_layout.h"
#include "features/message/body/html_prepass.h"
#include "helpers/screenshot.h"
#include "layout_look.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kWidth = 640;

void colourSlot(QPainter& painter, int index, const QRectF& rect) {
  painter.fillRect(rect, QColor::fromHsv((index * 53) % 360, 150, 210));
}

QImage wholeImage(const HtmlLayout& layout) {
  QImage image(layout.size().expandedTo(QSize(kWidth, 1)), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  layout.draw(p, QRectF(QPointF(), image.size()), colourSlot);
  return image;
}

struct LiveAndFrozen {
  std::unique_ptr<HtmlLayout> live, frozen;
};

LiveAndFrozen laidOutTwice(const PreparedHtml& prepared) {
  const QList<SlotBox> slots(prepared.images.size(),
                             SlotBox{SlotBox::Kind::box, QSizeF(120, 60), false, true});
  LiveAndFrozen pair{std::make_unique<HtmlLayout>(prepared.html, lightLook(), slots),
            std::make_unique<HtmlLayout>(prepared.html, lightLook(), slots)};
  pair.live->render(kWidth);
  pair.frozen->render(kWidth);
  pair.frozen->freeze();
  return pair;
}

// The same answers from both, for every link, run and in-page target.
void expectSameAnswers(const HtmlLayout& live, const HtmlLayout& frozen, int links,
                       const QStringList& targets = {}) {
  for (const QString& name : targets)
    EXPECT_EQ(frozen.anchorPosition(name), live.anchorPosition(name)) << name.toStdString();
  EXPECT_EQ(frozen.size(), live.size());
  EXPECT_EQ(frozen.renderedWidth(), live.renderedWidth());
  ASSERT_EQ(frozen.textRuns().size(), live.textRuns().size());
  for (qsizetype i = 0; i < live.textRuns().size(); ++i) {
    EXPECT_EQ(frozen.textRuns()[i].text, live.textRuns()[i].text);
    EXPECT_EQ(frozen.textRuns()[i].rect, live.textRuns()[i].rect);
  }
  EXPECT_EQ(frozen.slotRects(), live.slotRects());
  for (int link = 0; link < links; ++link) {
    EXPECT_EQ(frozen.linkRects(link), live.linkRects(link)) << "link " << link;
    EXPECT_EQ(frozen.shownLinkText(link), live.shownLinkText(link)) << "link " << link;
  }
}

std::vector<std::string> mailFiles() {
  std::vector<std::string> out;
  for (const QString& name :
       QDir(QStringLiteral(QP_FIXTURES_DIR "/mail/")).entryList({u"*.html"_s}, QDir::Files))
    out.push_back(name.toStdString());
  return out;
}

class FrozenCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FrozenCorpus, DrawsAndAnswersAsItsDocumentDid) {
  QFile file(QStringLiteral(QP_FIXTURES_DIR "/mail/") + QString::fromStdString(GetParam()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const PreparedHtml prepared = prepareHtml(QString::fromUtf8(file.readAll()));
  ASSERT_TRUE(prepared.usable);
  const auto [live, frozen] = laidOutTwice(prepared);
  const QImage expected = wholeImage(*live);
  const QImage image = wholeImage(*frozen);
  if (image != expected) {
    writeScreenshot(image, u"frozen-"_s + QString::fromStdString(GetParam()));
    writeScreenshot(expected, u"frozen-"_s + QString::fromStdString(GetParam()) + u"-expected"_s);
  }
  EXPECT_TRUE(image == expected) << "a frozen layout draws other pixels";
  expectSameAnswers(*live, *frozen, int(prepared.links.size()), prepared.anchors);
}

INSTANTIATE_TEST_SUITE_P(Mails, FrozenCorpus, ::testing::ValuesIn(mailFiles()),
                         [](const auto& info) {
                           std::string out = info.param.substr(0, info.param.rfind('.'));
                           for (char& c : out)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return out;
                         });

// Each in-page target where it began: a named inline one at its first word, a block by its id
// at its box, one with nothing to show at its box, the first of two of one name, none unknown.
TEST(FrozenLayout, FindsItsTargetsWhereTheyWere) {
  const QString html =
      u"<p>Top</p><div style='height:300px'></div>"
      u"<p>Before <a name='inline'>the named words</a></p>"
      u"<div id='block' style='padding:20px;margin-top:200px'><span>inside</span></div>"
      u"<div id='empty' style='height:40px;margin-top:100px'></div>"
      u"<h2 id='twice'>first</h2><h2 id='twice'>second</h2>"
      u"<table><tr><td id='cell'><img src='qp-img:0' width=50 height=20></td></tr></table>"
      u"<div id='outer' style='margin-top:50px'><div id='inner' style='height:10px'></div>"
      u"<p>after the inner one</p></div>"
      u"<div id='hidden' style='display:none'>unseen</div>"_s;
  const PreparedHtml prepared = prepareHtml(html);
  ASSERT_TRUE(prepared.usable);
  const auto [live, frozen] = laidOutTwice(prepared);
  for (const QString& name :
       {u"inline"_s, u"block"_s, u"empty"_s, u"twice"_s, u"cell"_s, u"outer"_s, u"inner"_s}) {
    const auto at = live->anchorPosition(name);
    ASSERT_TRUE(at.has_value()) << name.toStdString();
    EXPECT_GT(at->y(), 0) << name.toStdString();
    EXPECT_EQ(frozen->anchorPosition(name), at) << name.toStdString();
  }
  EXPECT_EQ(frozen->anchorPosition(u"hidden"_s), live->anchorPosition(u"hidden"_s));
  EXPECT_NE(frozen->anchorPosition(u"outer"_s), frozen->anchorPosition(u"inner"_s));
  EXPECT_EQ(frozen->anchorPosition(u"nowhere"_s), std::nullopt);
  EXPECT_EQ(frozen->anchorPosition(QString()), std::nullopt);
  expectSameAnswers(*live, *frozen, int(prepared.links.size()));
}

// The root's background fills whatever a draw shows, past the document's end too, as the
// engine draws it.
TEST(FrozenLayout, FillsWhatItShowsWithTheRootsBackground) {
  const PreparedHtml prepared = prepareHtml(
      u"<style>html{background:#f3f3f3}</style><p style=\"background:#fff\">short</p>"_s);
  ASSERT_TRUE(prepared.usable);
  const auto [live, frozen] = laidOutTwice(prepared);
  ASSERT_LT(live->size().height(), 200);
  for (const QRect& area : {QRect(0, 0, kWidth, 400), QRect(0, 150, kWidth, 100)}) {
    QList<QImage> images;
    for (const HtmlLayout* layout : {live.get(), frozen.get()}) {
      QImage image(area.size(), QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter p(&image);
      p.translate(-area.topLeft());
      layout->draw(p, area, colourSlot);
      p.end();
      images.append(image);
    }
    EXPECT_EQ(images[0].pixelColor(10, area.height() - 5), QColor(0xf3, 0xf3, 0xf3));
    EXPECT_TRUE(images[1] == images[0]) << "drawn at " << area.y();
  }
}

// A frozen layout is laid out once: a render at another width leaves it as it was (the body
// makes a new layout for a new width).
TEST(FrozenLayout, StaysAtItsWidth) {
  const PreparedHtml prepared = prepareHtml(u"<p>"_s + QString(u"word "_s).repeated(400) + u"</p>"_s);
  auto [live, frozen] = laidOutTwice(prepared);
  const QSize size = frozen->size();
  frozen->render(300);
  EXPECT_EQ(frozen->renderedWidth(), kWidth);
  EXPECT_EQ(frozen->size(), size);
  EXPECT_TRUE(wholeImage(*frozen) == wholeImage(*live));
}

}  // namespace
}  // namespace qp::test
