// The reading position of the message view across a new width: the paragraph at the top of the
// view stays there while the body flows anew around it, for both kinds of body.

#include "features/message/body/message_body.h"
#include "features/message/message_view.h"
#include "features/message/thread_entry.h"
#include "helpers/drain.h"
#include "helpers/screenshot.h"
#include "message_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Paragraphs "P000 …" to "P199 …" of several lengths, so that each width wraps them anew.
QString paragraph(int i) {
  return u"P%1 "_s.arg(i, 3, 10, QLatin1Char('0')) +
         u"the quick brown fox jumps over the lazy dog and keeps running far away "_s.repeated(3 + i % 5);
}

struct AnchorCase {
  const char* name;
  bool html;
  int from;  // window widths
  int to;
};

class ScrollAnchorTest : public MessageFixture, public ::testing::WithParamInterface<AnchorCase> {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
  }
  void TearDown() override {
    delete view;
    MessageFixture::TearDown();
  }

  void openLongMessage(bool html) {
    QStringList texts, paragraphs;
    for (int i = 0; i < 200; ++i) {
      texts << paragraph(i);
      paragraphs << u"<p>"_s + paragraph(i) + u"</p>"_s;
    }
    Json fields{{"bodyText", texts.join(u"\n\n"_s).toStdString()}};
    if (html) fields["bodyHtml"] = paragraphs.join(QString()).toStdString();
    server.store().messages.push_back(messageAt(u"m1"_s, 0, fields));
    startSignedIn();
    view = new MessageView(scope(), u"m1"_s, true, [] {}, window.get());
    window->layout()->addWidget(view);
    view->show();
    ASSERT_TRUE(spinUntil([&] {
      auto* e = view->entry(u"m1"_s);
      return e && e->content() && e->content()->body();
    }));
    body = view->entry(u"m1"_s)->content()->body();
  }

  // Where paragraph `i` begins in the scrolled page, found from the body's own text.
  int paragraphTop(int i) {
    const QString label = u"P%1"_s.arg(i, 3, 10, QLatin1Char('0'));
    int inBody = -1;
    if (auto* html = qobject_cast<HtmlMailBody*>(body)) {
      for (const TextRun& run : html->textRuns()) {
        if (run.text.trimmed() != label) continue;
        inBody = int(run.rect.top() + html->documentOrigin().y());
        break;
      }
    } else if (auto* text = qobject_cast<PlainTextBody*>(body)) {
      const QTextBlock block = text->document()->find(label).block();
      if (block.isValid())
        inBody = int(text->document()->documentLayout()->blockBoundingRect(block).top());
    }
    EXPECT_GE(inBody, 0) << label.toStdString();
    return body->mapTo(view->scrollArea()->widget(), QPoint(0, inBody)).y();
  }
  // The body is whole at its width: a long plain text comes in pieces, a long HTML body may be
  // laid out on a layout thread.
  void waitForBody() {
    if (auto* html = qobject_cast<HtmlMailBody*>(body)) {
      // Its height reaches the view's range a few turns after it is laid out; a bar that then
      // appears narrows it, and it is laid out again.
      ASSERT_TRUE(spinUntil([&] { return html->isComplete() && bar()->maximum() > 0; }));
      settle();
      ASSERT_TRUE(spinUntil([&] { return html->isComplete(); }));
    } else if (auto* text = qobject_cast<PlainTextBody*>(body)) {
      ASSERT_TRUE(spinUntil([&] { return text->isComplete(); }));
    }
  }
  // The view has taken in every height change of its content.
  void settle() { ASSERT_TRUE(drainQueuedWork()); }
  QScrollBar* bar() { return view->scrollArea()->verticalScrollBar(); }

  MessageView* view = nullptr;
  QWidget* body = nullptr;
};

TEST_P(ScrollAnchorTest, TheParagraphAtTheTopStaysThereAcrossANewWidth) {
  const AnchorCase& c = GetParam();
  window->resize(c.from, 720);
  openLongMessage(c.html);
  waitForBody();
  settle();
  const int before = paragraphTop(120);
  bar()->setValue(before);
  ASSERT_EQ(bar()->value(), before);

  window->resize(c.to, 720);
  settle();
  // A long body may be laid out again on a layout thread: the view holds its place until then.
  waitForBody();
  settle();
  ASSERT_NE(paragraphTop(120), before) << "the new width moves nothing";
  EXPECT_NEAR(bar()->value(), paragraphTop(120), 1)
      << "the top of the view shows another paragraph";
  writeScreenshot(window.get(), u"scroll-anchor-"_s + QString::fromLatin1(c.name));

  // Once the reader scrolls, the view follows the reader again.
  bar()->setValue(paragraphTop(40));
  window->resize(c.from, 720);
  settle();
  waitForBody();
  settle();
  EXPECT_NEAR(bar()->value(), paragraphTop(40), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ScrollAnchorTest,
    ::testing::Values(AnchorCase{"PlainNarrower", false, 1000, 700},
                      AnchorCase{"PlainWider", false, 700, 1000},
                      AnchorCase{"HtmlNarrower", true, 1000, 700},
                      AnchorCase{"HtmlWider", true, 700, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
