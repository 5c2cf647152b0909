// A newsletter past the size laid out on the window's thread: prepared and laid out off it, its
// links, in-page targets and image placeholders working as in a small body; a large body of one
// long element is laid out whole. How long the largest body takes is the body benchmark's figure
// (BM_Newsletter2MiBByTurns, docs/performance.md), not these tests'.

#include "features/message/body/body_interaction.h"
#include "features/message/body/html_prepass.h"
#include "features/message/link_opening.h"
#include "features/message/body/message_body.h"
#include "features/message/thread_entry.h"
#include "helpers/await.h"
#include "helpers/newsletter.h"
#include "helpers/screenshot.h"
#include "html_body_probe.h"
#include "message_fixture.h"
#include "platform/async/run_later.h"
#include "platform/ui/text_label.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Only for a body that never comes: the work is twice the threshold's, well inside CTest's time
// under the sanitizers on a busy machine.
constexpr auto kBuilt = std::chrono::minutes(5);

QString largeNewsletter() { return newsletter(2 * kPreparedAsideAbove); }

class LargeBody : public MessageFixture {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    start(1);
  }

  // The body in a scroll area of the window, as the reading pane holds it.
  void showBody(const QString& html) {
    area = new QScrollArea(window.get());
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    body = new HtmlMailBody(html, [this](const QString& address, const auto& text) {
      return openMailLink(window.get(), scope(), address, text);
    });
    column->addWidget(body);
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setGeometry(0, 0, 760, 600);
    area->show();
  }

  // Where the text `shown` begins, in the page of the scroll area.
  QPoint inPage(const QString& shown) {
    const QList<TextRun> runs = body->textRuns();
    const TextRun* run = runOf(runs, shown);
    if (!run) return {-1, -1};
    return body->mapTo(area->widget(), (run->rect.center() + body->documentOrigin()).toPoint());
  }

  // Scrolls the text `shown` into view and clicks it.
  void clickText(const QString& shown) {
    const QPoint at = inPage(shown);
    ASSERT_GE(at.y(), 0) << shown.toStdString();
    area->ensureVisible(at.x(), at.y(), 50, 200);
    clickWord(*body, shown);
  }

  QScrollArea* area = nullptr;
  HtmlMailBody* body = nullptr;
};

TEST_F(LargeBody, IsPreparedAndLaidOutOffTheWindowsThread) {
  const QString html = largeNewsletter();
  ASSERT_GT(html.size(), kPreparedAsideAbove);
  showBody(html);
  EXPECT_TRUE(body->isUsable());
  EXPECT_FALSE(body->isComplete()) << "prepared elsewhere, not in the constructor's turn";
  bool completed = false;
  QObject::connect(body, &HtmlMailBody::completed, body, [&] { completed = true; });
  ASSERT_TRUE(spinUntil([&] { return body->isComplete(); }, kBuilt));
  EXPECT_TRUE(completed);

  // All of it, and nothing hidden.
  const QString text = laidOutText(*body);
  const QString last = u"Section "_s + QString::number(html.count(u"id=\"section-"_s) - 1) + u':';
  // A blank where a line wraps is no run of its own, so the words are compared without blanks.
  const QString words = QString(text).remove(u' ');
  for (const QString& shown : {u"Section 0: spring collection"_s, last, u"Exampletown"_s})
    EXPECT_TRUE(words.contains(QString(shown).remove(u' '))) << shown.toStdString();
  EXPECT_FALSE(text.contains(u"offers inside"_s)) << "the hidden preheader";
  EXPECT_GT(body->height(), 10'000);

  // Every held-back image is a placeholder of its declared size, no wider than its column of
  // two (252 px).
  int placeholders = 0;
  for (const QRectF& slot : body->layout()->slotRects()) {
    if (slot.height() != 160) continue;
    EXPECT_GE(slot.width(), 240);
    EXPECT_LE(slot.width(), 268);
    ++placeholders;
  }
  EXPECT_EQ(placeholders, html.count(u"alt=\"Product "_s));

  // A new width is laid out elsewhere too, while the old layout stays on screen.
  const int tall = body->height();
  area->setGeometry(0, 0, 500, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(body->layout()->renderedWidth() > 500, true) << "still the old layout this turn";
  ASSERT_TRUE(spinUntil([&] { return body->layout()->renderedWidth() <= 500; }, kBuilt));
  EXPECT_NE(body->height(), tall);
  area->verticalScrollBar()->setValue(0);
  writeScreenshot(area, u"body-large-newsletter"_s);
}

// Freeing the engine's tree of a large body would hold the window's thread: the layout a new
// width replaces and the one of a closed body go on the layout thread.
TEST_F(LargeBody, LetsItsOldLayoutsGoOffTheWindowsThread) {
  showBody(largeNewsletter());
  ASSERT_TRUE(spinUntil([&] { return body->isComplete(); }, kBuilt));
  const int freed = HtmlLayout::freedOnWindowThread();
  area->setGeometry(0, 0, 500, 600);
  ASSERT_TRUE(spinUntil([&] { return body->layout()->renderedWidth() <= 500; }, kBuilt));
  EXPECT_EQ(HtmlLayout::freedOnWindowThread(), freed) << "the layout at the old width";
  delete area;
  area = nullptr, body = nullptr;
  EXPECT_EQ(HtmlLayout::freedOnWindowThread(), freed) << "the closed body's layout";
}

TEST_F(LargeBody, LinksOfLaterPiecesAreCheckedAndFollowedAsInASmallBody) {
  // A link late in the body whose text names another site than the one it opens.
  QString html = largeNewsletter();
  html.replace(u"Shop Example Ltd"_s,
               u"<a href=\"https://evil.example/login\">www.bank.example</a> Shop Example Ltd"_s);
  showBody(html);
  ASSERT_TRUE(spinUntil([&] { return body->isComplete(); }, kBuilt));

  clickText(u"www.bank.example"_s);
  const QStringList texts = dialogTexts();
  EXPECT_TRUE(texts.contains(u"The link shows"_s)) << texts.join(u" | ").toStdString();
  pressInOverlay(u"Cancel"_s);
  EXPECT_TRUE(launched.isEmpty());

  // The table of contents leads to a section far down.
  bool declined = false;
  QObject::connect(body, &HtmlMailBody::linkHandled, body,
                   [&](const QString&, bool handled) { declined = !handled; });
  area->verticalScrollBar()->setValue(0);
  clickText(u"Part 4"_s);
  ASSERT_TRUE(spinUntil([&] { return declined; }));
  const int y = inPage(u"Section 120:"_s).y();
  ASSERT_GE(y, 0);
  const int top = area->verticalScrollBar()->value();
  EXPECT_GT(top, 10'000);
  EXPECT_TRUE(y >= top && y <= top + area->viewport()->height()) << y << " not in " << top;
}

// What a reader does with the body reads the layout of the new width, of which only what is
// shown was kept: Select All copies its text without the hidden preheader, what is drawn at a
// point is the word or link there, and a link's boxes are those of its words.
TEST_F(LargeBody, AtANewWidthSelectionCopyAndLinksReadWhatIsShown) {
  showBody(largeNewsletter());
  ASSERT_TRUE(spinUntil([&] { return body->isComplete(); }, kBuilt));
  area->setGeometry(0, 0, 500, 600);
  ASSERT_TRUE(spinUntil([&] { return body->layout()->renderedWidth() <= 500; }, kBuilt));

  BodyInteraction* interaction = BodyInteraction::of(body);
  ASSERT_NE(interaction, nullptr);
  interaction->selectAll();
  QApplication::clipboard()->clear();
  QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains(u"In this issue: Part 1"_s)) << copied.left(80).toStdString();
  EXPECT_TRUE(copied.contains(u"Section 0: spring collection"_s));
  EXPECT_TRUE(copied.contains(u"Exampletown"_s));
  EXPECT_FALSE(copied.contains(u"offers inside"_s)) << "the hidden preheader";

  const HtmlLayout& layout = *body->layout();
  const QList<TextRun>& runs = layout.textRuns();
  const TextRun* more = runOf(runs, u"Read"_s);
  ASSERT_NE(more, nullptr);
  ASSERT_GE(more->link, 0);
  const HtmlLayout::ShownAt atLink = layout.shownAt(more->rect.center());
  EXPECT_EQ(atLink.link, more->link);
  EXPECT_EQ(atLink.text, u"Read more"_s);
  EXPECT_EQ(layout.linkAt(more->rect.center()), more->link);
  QList<QRectF> ofLink;
  for (const TextRun& run : runs)
    if (run.link == more->link) ofLink.append(run.rect);
  EXPECT_EQ(layout.linkRects(more->link), ofLink);
  EXPECT_EQ(layout.drawnLinkText(more->link), u"Read more"_s);

  const TextRun* word = runOf(runs, u"delivery"_s);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(layout.shownAt(word->rect.center()).link, -1);
  EXPECT_EQ(layout.shownAt(word->rect.center()).text, u"delivery"_s);
}

// A large body of one long element (a list of 300 KiB) is laid out whole, elsewhere.
TEST_F(LargeBody, OneLongElementIsLaidOutWhole) {
  MessageDetail detail = loadedDetail(u"m000"_s);
  detail.bodyHtml = u"<p>Weekly digest</p><ul>"_s +
                    QString(u"<li>An item of the list</li>"_s).repeated(12'000) + u"</ul>"_s;
  detail.bodyText = std::nullopt;
  ASSERT_GT(detail.bodyHtml->size(), kPreparedAsideAbove);
  msg::MessageContent content(scope(), detail);
  content.resize(600, 800);
  auto* html = qobject_cast<HtmlMailBody*>(content.body());
  ASSERT_NE(html, nullptr);
  ASSERT_TRUE(spinUntil([&] { return html->isComplete(); }, kBuilt));
  EXPECT_EQ(content.findChild<ui::TextLabel*>(u"formattedTooLarge"_s), nullptr);
  const QString text = laidOutText(*html);
  EXPECT_TRUE(text.startsWith(u"Weekly digest"_s)) << text.left(80).toStdString();
  EXPECT_EQ(text.count(u"An item of the list"_s), 12'000);
}

}  // namespace
}  // namespace qp::test
