// Selecting and copying the text of a drawn body, Tab through its links and what a screen
// reader finds in it: the pure models on laid-out runs, then a canvas that draws runs as the
// body does, driven with QTest.

#include "features/message/body/body_interaction.h"
#include "features/message/body/link_focus.h"
#include "features/message/body/text_selection.h"
#include "helpers/screenshot.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

QFont bodyFont() {
  QFont font(u"DejaVu Sans"_s);
  font.setPixelSize(14);
  return font;
}

// Lays words out as a layout engine hands them over: a run per word and per space, lines one
// under another, a block's first line below a margin.
class Page {
 public:
  explicit Page(qreal left = 0) : left_(left) {}

  // One line of text at the current height; words in [brackets] form link `link`.
  Page& line(const QString& text, int link = -1, qreal x = -1) {
    const QFontMetricsF metrics(font_);
    qreal at = x < 0 ? left_ : x;
    const qreal height = metrics.height();
    qsizetype i = 0;
    while (i < text.size()) {
      qsizetype j = i + 1;
      const bool space = text[i].isSpace();
      while (j < text.size() && text[j].isSpace() == space) ++j;
      const QString piece = text.mid(i, j - i);
      const qreal width = metrics.horizontalAdvance(piece);
      runs.append({piece, QRectF(at, y_, width, height), font_, link});
      at += width;
      i = j;
    }
    y_ += height + 2;  // a little line spacing, as line-height gives
    return *this;
  }
  Page& margin(qreal gap = 14) {
    y_ += gap;
    return *this;
  }
  Page& at(qreal y) {
    y_ = y;
    return *this;
  }
  qreal y() const { return y_; }

  QList<TextRun> runs;

 private:
  QFont font_ = bodyFont();
  qreal left_;
  qreal y_ = 0;
};

// The middle of the place before character `offset` of the line whose runs start at `first`.
QPointF placeOf(const QList<TextRun>& runs, int first, int offset) {
  int run = first;
  while (offset > runs[run].text.size()) offset -= int(runs[run++].text.size());
  const TextRun& r = runs[run];
  const qreal x = r.rect.left() + QFontMetricsF(r.font).horizontalAdvance(r.text.left(offset));
  return {x, r.rect.center().y()};
}

// The first run of each line of a page, by the line's top.
QList<int> lineStarts(const QList<TextRun>& runs) {
  QList<int> starts;
  for (int i = 0; i < runs.size(); ++i)
    if (i == 0 || runs[i].rect.top() != runs[i - 1].rect.top()) starts.append(i);
  return starts;
}

// ----- the selection model ------------------------------------------------------------------

struct DragCase {
  const char* name;
  // line and character of the press and of the release; a character of -1 is a point given
  // by `pressAt` / `releaseAt` instead
  int pressLine, pressChar, releaseLine, releaseChar;
  const char16_t* expected;
  QPointF pressAt = {};
  QPointF releaseAt = {};
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragSelection : public testing::TestWithParam<DragCase> {};

Page threeLines() {
  Page page;
  page.line(u"The quick brown fox"_s).line(u"jumps over the dog."_s).margin().line(u"Second paragraph here."_s);
  return page;
}

TEST_P(DragSelection, SelectsTheTextBetweenPressAndRelease) {
  const DragCase& c = GetParam();
  const Page page = threeLines();
  const QList<int> starts = lineStarts(page.runs);
  ASSERT_EQ(starts.size(), 3);
  TextSelection selection;
  selection.setRuns(page.runs);
  const auto point = [&](int line, int character, QPointF given) {
    return character < 0 ? given : placeOf(page.runs, starts[line], character);
  };
  selection.press(point(c.pressLine, c.pressChar, c.pressAt));
  selection.dragTo(point(c.releaseLine, c.releaseChar, c.releaseAt));
  EXPECT_EQ(selection.selectedText(), QString::fromUtf16(c.expected));
}

// Line 0 "The quick brown fox", line 1 "jumps over the dog.", a margin, line 2 "Second
// paragraph here."; lines are 14 px fonts about 17 px high, 2 px apart, the margin 14 px.
INSTANTIATE_TEST_SUITE_P(
    Cases, DragSelection,
    testing::Values(
        DragCase{"inside a word, to the character", 0, 5, 0, 8, u"uic"},
        DragCase{"across words keeps the spaces", 0, 4, 0, 15, u"quick brown"},
        DragCase{"across lines breaks the line", 0, 10, 1, 5, u"brown fox\njumps"},
        DragCase{"backwards is the same text", 1, 5, 0, 10, u"brown fox\njumps"},
        DragCase{"across a margin leaves a blank line", 1, 15, 2, 6, u"dog.\n\nSecond"},
        DragCase{"from left of a line takes it from its start", 1, -1, 1, 5, u"jumps",
                 QPointF(-40, 25)},
        DragCase{"past a line's end takes it to its end", 0, 16, 0, -1, u"fox",
                 {}, QPointF(900, 8)},
        DragCase{"from a gap near the next block starts that block", 2, -1, 2, 6, u"Second",
                 QPointF(0, 50)},
        DragCase{"from a gap near the block above starts at its line", 1, -1, 2, 6,
                 u"\n\nSecond", QPointF(900, 39)},
        DragCase{"below all the text reaches the end", 2, 17, 2, -1, u"here.", {},
                 QPointF(0, 400)},
        DragCase{"above all the text reaches the start", 0, 3, 0, -1, u"The", {},
                 QPointF(300, -30)},
        DragCase{"a click selects nothing", 0, 4, 0, 4, u""}),
    [](const testing::TestParamInfo<DragCase>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(TextSelectionModel, TheWholeTextBreaksLinesDropsEdgeSpacesAndCopiesNoBreakSpaces) {
  Page page;
  page.line(u"Hello there "_s).line(u" and\u00a0welcome"_s).margin().line(u"Bye"_s);
  TextSelection selection;
  selection.setRuns(page.runs);
  EXPECT_EQ(selection.text(), u"Hello there\nand welcome\n\nBye"_s);
  selection.selectAll();
  EXPECT_EQ(selection.selectedText(), selection.text());
  selection.clear();
  EXPECT_FALSE(selection.hasSelection());
  EXPECT_EQ(selection.selectedText(), QString());
}

TEST(TextSelectionModel, DoubleClickSelectsTheWordWithoutItsPunctuation) {
  const Page page = threeLines();
  const QList<int> starts = lineStarts(page.runs);
  TextSelection selection;
  selection.setRuns(page.runs);
  struct {
    int line, character;
    QString word;
  } const cases[] = {{0, 6, u"quick"_s}, {1, 16, u"dog"_s}, {0, 3, u" "_s}, {2, 1, u"Second"_s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word.toStdString());
    // Inside the character, not on its edge.
    selection.selectWordAt(placeOf(page.runs, starts[c.line], c.character) + QPointF(2, 0));
    EXPECT_EQ(selection.selectedText(), c.word);
  }
}

TEST(TextSelectionModel, FollowsDocumentOrderAcrossColumnsNotHeight) {
  // Two cells side by side: the left one's two lines, then the right one, which begins higher.
  Page left;
  left.line(u"Left one"_s).line(u"Left two"_s);
  Page right(300);
  right.line(u"Right one"_s);
  QList<TextRun> runs = left.runs + right.runs;
  TextSelection selection;
  selection.setRuns(runs);
  EXPECT_EQ(selection.text(), u"Left one\nLeft two\nRight one"_s);
  selection.press(placeOf(runs, 3, 5));           // "two" of the left cell's second line
  selection.dragTo(placeOf(runs, 6, 5));          // "one" of the right cell, above it
  EXPECT_EQ(selection.selectedText(), u"two\nRight"_s);
  // A row of cells on one height: apart by a tab, as a table is copied.
  Page row;
  row.line(u"Price"_s);
  row.at(0).line(u"$10.99"_s, -1, 200);
  selection.setRuns(row.runs);
  EXPECT_EQ(selection.text(), u"Price\t$10.99"_s);
}

TEST(TextSelectionModel, HighlightsOneBoxPerLineFromThePressToTheRelease) {
  const Page page = threeLines();
  const QList<int> starts = lineStarts(page.runs);
  TextSelection selection;
  selection.setRuns(page.runs);
  const QPointF from = placeOf(page.runs, starts[0], 4);
  const QPointF to = placeOf(page.runs, starts[1], 5);
  selection.press(to);
  selection.dragTo(from);
  const QList<QRectF> rects = selection.highlightRects();
  ASSERT_EQ(rects.size(), 2);
  EXPECT_NEAR(rects[0].left(), from.x(), 0.01);
  EXPECT_NEAR(rects[0].right(), page.runs[starts[1] - 1].rect.right(), 0.01);
  EXPECT_NEAR(rects[1].left(), 0, 0.01);
  EXPECT_NEAR(rects[1].right(), to.x(), 0.01);
  EXPECT_LE(rects[0].bottom(), rects[1].top());
  // Only what meets the exposed part is painted.
  EXPECT_EQ(selection.highlightRects(QRectF(0, rects[1].top() + 1, 500, 2)).size(), 1);
}

TEST(TextSelectionModel, OffsetsOfTheWholeTextMapToPlacesAndBack) {
  const Page page = threeLines();
  TextSelection selection;
  selection.setRuns(page.runs);
  const QString& text = selection.text();
  const int dog = int(text.indexOf(u"dog"_s));
  selection.selectOffsets(dog, dog + 3);
  EXPECT_EQ(selection.selectedText(), u"dog"_s);
  EXPECT_EQ(selection.selectedOffsets(), std::make_pair(dog, dog + 3));
  const QRectF d = selection.characterRect(dog);
  ASSERT_FALSE(d.isEmpty());
  EXPECT_EQ(selection.offsetOf(selection.positionAt(d.center() - QPointF(d.width() / 4, 0))), dog);
  // The line break between two lines is no drawn character.
  EXPECT_TRUE(selection.characterRect(int(text.indexOf(u'\n'))).isEmpty());
}

TEST(TextSelectionModel, AnEmptyBodySelectsNothing) {
  TextSelection selection;
  selection.setRuns({});
  selection.press({10, 10});
  selection.dragTo({100, 100});
  selection.selectWordAt({10, 10});
  selection.selectAll();
  EXPECT_FALSE(selection.hasSelection());
  EXPECT_EQ(selection.runAt({10, 10}), -1);
  EXPECT_TRUE(selection.highlightRects().isEmpty());
}

// ----- the links in Tab order ---------------------------------------------------------------

TEST(LinkFocusModel, StepsThroughTheLinksInDocumentOrderAndThenLeaves) {
  Page page;
  page.line(u"Read "_s).line(u"the whole story"_s, 3).line(u"or "_s).line(u"unsubscribe"_s, 7);
  LinkFocus focus;
  focus.setLinks(focusableLinks(page.runs));
  ASSERT_EQ(focus.links().size(), 2);
  EXPECT_EQ(focus.links()[0].text, u"the whole story"_s);
  EXPECT_EQ(focus.links()[0].rects.size(), 1);  // its runs on one line are one box
  ASSERT_TRUE(focus.enter(true));
  EXPECT_EQ(focus.focused()->link, 3);
  ASSERT_TRUE(focus.step(true));
  EXPECT_EQ(focus.focused()->link, 7);
  EXPECT_FALSE(focus.step(true));  // out of the body
  EXPECT_EQ(focus.focused(), nullptr);
  ASSERT_TRUE(focus.enter(false));
  EXPECT_EQ(focus.focused()->link, 7);
  ASSERT_TRUE(focus.step(false));
  EXPECT_FALSE(focus.step(false));
  // A new layout keeps the focused link.
  focus.enter(false);
  focus.setLinks(focusableLinks(page.runs));
  EXPECT_EQ(focus.focused()->link, 7);
}

// ----- on a canvas --------------------------------------------------------------------------

// Draws runs as the body draws its document, with the interaction over it.
class RunCanvas : public QWidget {
 public:
  explicit RunCanvas(QList<TextRun> runs, QWidget* parent = nullptr) : QWidget(parent) {
    interaction = new BodyInteraction(this, [this](int link) { opened.append(link); });
    interaction->setOrigin({16, 16});
    qreal bottom = 0;
    for (const TextRun& run : runs) bottom = std::max(bottom, run.rect.bottom());
    setMinimumSize(560, int(bottom) + 32);
    interaction->setRuns(std::move(runs));
  }
  BodyInteraction* interaction;
  QList<int> opened;

  QPoint at(QPointF document) const { return interaction->toCanvas(document).toPoint(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (const TextRun& run : interaction->selection().runs()) {
      p.setFont(run.font);
      p.setPen(run.link >= 0 ? QColor(0x1a, 0x5f, 0xb4) : Qt::black);
      const QRectF box = run.rect.translated(interaction->toCanvas({}));
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, run.text);
    }
    interaction->paint(p, event->rect(), ui::activeTheme().colors);
  }
};

Page saleRuns() {
  Page page;
  page.line(u"Spring sale: everything must go"_s).margin();
  page.line(u"Shop now"_s, 0);
  page.line(u"Questions? Write to us any time."_s).margin(600);
  page.line(u"Unsubscribe"_s, 1);
  return page;
}

class BodyCanvasTest : public testing::Test {
 protected:
  void SetUp() override {
    auto* column = new QVBoxLayout(&window);
    before = new QPushButton(u"Reply"_s, &window);
    column->addWidget(before);
    area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);  // as the app's scroll areas that only show content
    area->setFixedHeight(240);
    canvas = new RunCanvas(saleRuns().runs);
    area->setWidget(canvas);
    column->addWidget(area);
    after = new QPushButton(u"Forward"_s, &window);
    column->addWidget(after);
    window.resize(620, 360);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void tab(bool forward = true) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
  }
  int focusedLink() const {
    const FocusableLink* link = canvas->interaction->linkFocus().focused();
    return canvas->hasFocus() && link ? link->link : -1;
  }

  QWidget window;
  QPushButton* before = nullptr;
  QScrollArea* area = nullptr;
  RunCanvas* canvas = nullptr;
  QPushButton* after = nullptr;
};

TEST_F(BodyCanvasTest, TabGoesThroughTheLinksScrollingThemIntoViewAndOnToTheNextControl) {
  ui::FocusRing::install();
  before->setFocus(Qt::TabFocusReason);
  tab();
  EXPECT_EQ(focusedLink(), 0);
  tab();
  EXPECT_EQ(focusedLink(), 1);
  // The unsubscribe link lies far below the area's height: it was scrolled to.
  const QRect link = canvas->interaction->linkFocus().focused()->rects.first().toRect();
  const QPoint shown = canvas->mapTo(area->viewport(), canvas->at(link.topLeft()));
  EXPECT_GT(area->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(area->viewport()->rect().contains(QRect(shown, link.size())));
  // The app's ring goes round the link, not round the whole body.
  EXPECT_TRUE(ui::FocusRing::current() == nullptr ||
              ui::FocusRing::current()->target() != canvas);
  tab();
  EXPECT_TRUE(after->hasFocus());
  EXPECT_EQ(canvas->interaction->linkFocus().focused(), nullptr);
  tab(false);
  EXPECT_EQ(focusedLink(), 1);
  tab(false);
  EXPECT_EQ(focusedLink(), 0);
  tab(false);
  EXPECT_TRUE(before->hasFocus());
  EXPECT_TRUE(canvas->opened.isEmpty());
}

TEST_F(BodyCanvasTest, EnterOpensTheFocusedLinkAndOnlyThat) {
  canvas->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(canvas, Qt::Key_Return);
  EXPECT_TRUE(canvas->opened.isEmpty());  // no link has the keyboard yet
  before->setFocus(Qt::TabFocusReason);
  tab();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(canvas->opened, (QList<int>{0, 0}));
}

TEST_F(BodyCanvasTest, ADragSelectsCtrlCCopiesAndAClickOnALinkStillOpensIt) {
  const QList<TextRun>& runs = canvas->interaction->selection().runs();
  const QPointF from = placeOf(runs, 0, 7);  // "sale"
  const QPointF to = placeOf(runs, 0, 11);
  QTest::mousePress(canvas, Qt::LeftButton, {}, canvas->at(from));
  QTest::mouseMove(canvas, canvas->at(to));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, canvas->at(to));
  EXPECT_EQ(canvas->interaction->selection().selectedText(), u"sale"_s);
  EXPECT_TRUE(canvas->hasFocus());
  QApplication::clipboard()->clear();
  QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), u"sale"_s);
  EXPECT_EQ(canvas->cursor().shape(), Qt::IBeamCursor);

  // The hand over a link; a click on it opens it and selects nothing.
  const int shop = int(lineStarts(runs)[1]);
  const QPoint link = canvas->at(runs[shop].rect.center());
  QTest::mouseMove(canvas, link);
  EXPECT_EQ(canvas->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, link);
  EXPECT_EQ(canvas->opened, QList<int>{0});
  EXPECT_FALSE(canvas->interaction->selection().hasSelection());
  // A drag that starts on the link selects and opens nothing.
  QTest::mousePress(canvas, Qt::LeftButton, {}, link);
  QTest::mouseMove(canvas, canvas->at(runs[shop].rect.topRight() + QPointF(0, 4)));
  QTest::mouseRelease(canvas, Qt::LeftButton, {},
                      canvas->at(runs[shop].rect.topRight() + QPointF(0, 4)));
  EXPECT_EQ(canvas->opened, QList<int>{0});
  EXPECT_TRUE(canvas->interaction->selection().hasSelection());

  QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(canvas->interaction->selection().selectedText(),
            u"Spring sale: everything must go\n\nShop now\nQuestions? Write to us any time.\n\n"
            u"Unsubscribe"_s);
}

TEST_F(BodyCanvasTest, TheContextMenuCopiesAndSelectsAll) {
  const QList<TextRun>& runs = canvas->interaction->selection().runs();
  QContextMenuEvent nothing(QContextMenuEvent::Mouse, canvas->at(runs[0].rect.center()),
                            canvas->mapToGlobal(canvas->at(runs[0].rect.center())));
  QApplication::sendEvent(canvas, &nothing);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), u"Copy"_s);
  EXPECT_FALSE(menu->actions()[0]->isEnabled());  // nothing is selected yet
  EXPECT_EQ(menu->actions()[1]->text(), u"Select all"_s);
  menu->actions()[1]->trigger();
  menu->close();
  EXPECT_EQ(canvas->interaction->selection().selectedText(), canvas->interaction->selection().text());

  QContextMenuEvent again(QContextMenuEvent::Keyboard, QPoint(20, 20), canvas->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(canvas, &again);
  menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->actions()[0]->isEnabled());
  QApplication::clipboard()->clear();
  menu->actions()[0]->trigger();
  menu->close();
  EXPECT_EQ(QApplication::clipboard()->text(), canvas->interaction->selection().text());
}

TEST_F(BodyCanvasTest, AScreenReaderReadsTheTextAndFindsAndOpensTheLinks) {
  QAccessibleInterface* body = QAccessible::queryAccessibleInterface(canvas);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->role(), QAccessible::Document);
  EXPECT_TRUE(body->state().readOnly);
  QAccessibleTextInterface* text = body->textInterface();
  ASSERT_NE(text, nullptr);
  const QString whole = canvas->interaction->selection().text();
  EXPECT_EQ(text->characterCount(), whole.size());
  EXPECT_EQ(text->text(0, 11), u"Spring sale"_s);
  // A selection made by the reader is the body's, and the other way round.
  text->setSelection(0, 7, 11);
  EXPECT_EQ(canvas->interaction->selection().selectedText(), u"sale"_s);
  canvas->interaction->selectAll();
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, int(whole.size())));
  const QRect s = text->characterRect(0);
  ASSERT_FALSE(s.isEmpty());
  EXPECT_EQ(text->offsetAtPoint(s.center() - QPoint(s.width() / 4, 0)), 0);

  ASSERT_EQ(body->childCount(), 2);
  QAccessibleInterface* shop = body->child(0);
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->role(), QAccessible::Link);
  EXPECT_EQ(shop->text(QAccessible::Name), u"Shop now"_s);
  EXPECT_EQ(shop->parent(), body);
  EXPECT_EQ(body->indexOfChild(shop), 0);
  EXPECT_EQ(body->childAt(shop->rect().center().x(), shop->rect().center().y()), shop);
  EXPECT_EQ(body->child(1)->text(QAccessible::Name), u"Unsubscribe"_s);
  ASSERT_NE(shop->actionInterface(), nullptr);
  shop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(canvas->opened, QList<int>{0});

  // A new layout gives new link nodes.
  Page other;
  other.line(u"Only "_s).line(u"one link"_s, 5);
  canvas->interaction->setRuns(other.runs);
  ASSERT_EQ(body->childCount(), 1);
  EXPECT_EQ(body->child(0)->text(QAccessible::Name), u"one link"_s);
}

TEST_F(BodyCanvasTest, AScreenOfASelectionAndAFocusedLink) {
  const QList<TextRun>& runs = canvas->interaction->selection().runs();
  const QList<int> starts = lineStarts(runs);
  canvas->interaction->selection().press(placeOf(runs, starts[0], 7));
  canvas->interaction->selection().dragTo(placeOf(runs, starts[2], 10));
  before->setFocus(Qt::TabFocusReason);
  tab();
  ASSERT_EQ(focusedLink(), 0);
  const QImage shot = window.grab().toImage();
  writeScreenshot(shot, u"body_selection_and_link_focus"_s);
  // The ring is drawn in the theme's secondary colour just round the link.
  const QRectF link = canvas->interaction->linkFocus().focused()->rects.first();
  const QPoint ringAt = canvas->mapTo(&window, canvas->at(QPointF(link.center().x(), link.top() - 3)));
  const QColor ring = shot.pixelColor(ringAt * shot.devicePixelRatio());
  const QColor secondary = ui::activeTheme().colors.secondary;
  EXPECT_LT(std::abs(ring.red() - secondary.red()) + std::abs(ring.green() - secondary.green()) +
                std::abs(ring.blue() - secondary.blue()),
            60)
      << ring.name().toStdString();
}

}  // namespace
}  // namespace qp::test
