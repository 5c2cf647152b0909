// A newsletter of about 2 MiB: prepared off the window's thread and shown whole, its links,
// in-page targets, image placeholders, selection and find working as in a small body.

#include "features/message/body/html_prepass.h"
#include "features/message/link_opening.h"
#include "features/message/body/message_body.h"
#include "features/message/thread_entry.h"
#include "helpers/await.h"
#include "helpers/newsletter.h"
#include "helpers/screenshot.h"
#include "message_fixture.h"
#include "platform/async/run_later.h"
#include "platform/ui/text_label.h"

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

// Preparing and laying out 2 MiB takes a minute or more under the sanitizers on a busy machine.
constexpr auto kBuilt = std::chrono::minutes(5);

QString largeNewsletter() { return newsletter(kMaxHtmlChars - 32 * 1024); }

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

  // Scrolls the text `shown` into view and clicks it.
  void clickText(const QString& shown) {
    QTextBrowser* view = body->browser();
    QTextCursor cursor = view->document()->find(shown);
    ASSERT_FALSE(cursor.isNull()) << shown.toStdString();
    cursor.setPosition(cursor.selectionStart() + 1);
    const QPoint at = view->cursorRect(cursor).center();
    const QPoint inPage = view->viewport()->mapTo(area->widget(), at);
    area->ensureVisible(inPage.x(), inPage.y(), 50, 200);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  }

  QScrollArea* area = nullptr;
  HtmlMailBody* body = nullptr;
};

TEST_F(LargeBody, IsPreparedOffTheWindowsThreadAndShownWhole) {
  const QString html = largeNewsletter();
  ASSERT_GT(html.size(), 2 * 1000 * 1000);
  showBody(html);
  EXPECT_TRUE(body->isUsable());
  EXPECT_FALSE(body->isComplete()) << "prepared elsewhere, not in the constructor's turn";
  ASSERT_TRUE(spinUntil([&] { return body->isComplete(); }, kBuilt));

  // All of it, and nothing hidden.
  const QString text = body->browser()->toPlainText();
  const QString last = u"Section "_s + QString::number(html.count(u"id=\"section-"_s) - 1) + u':';
  for (const QString& shown : {u"Section 0: spring collection"_s, last, u"Exampletown"_s})
    EXPECT_TRUE(text.contains(shown)) << shown.toStdString();
  EXPECT_FALSE(text.contains(u"offers inside"_s)) << "the hidden preheader";

  // Every held-back image is a placeholder of its declared size.
  int placeholders = 0;
  for (QTextBlock block = body->browser()->document()->begin(); block.isValid();
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat() || format.toImageFormat().width() != 268) continue;
      EXPECT_EQ(format.toImageFormat().height(), 160);
      ++placeholders;
    }
  }
  EXPECT_EQ(placeholders, html.count(u"alt=\"Product "_s));

  // Selection and find see the whole body.
  body->browser()->selectAll();
  const QString selected = body->browser()->textCursor().selectedText();
  EXPECT_TRUE(selected.contains(u"Section 0:"_s) && selected.contains(u"Exampletown"_s));
  body->browser()->moveCursor(QTextCursor::Start);
  EXPECT_TRUE(body->browser()->find(last));
  area->verticalScrollBar()->setValue(0);
  writeScreenshot(area, u"body-large-newsletter"_s);
}

TEST_F(LargeBody, LinksFarDownAreCheckedAndFollowedAsInASmallBody) {
  // A link late in the body whose text names another site than the one it opens.
  QString html = largeNewsletter();
  html.replace(u"Shop Example Ltd"_s,
               u"<a href=\"https://evil.example/login\">www.bank.example</a> Shop Example Ltd"_s);
  showBody(html);
  ASSERT_TRUE(spinUntil([&] { return body->isComplete(); }, kBuilt));
  ASSERT_TRUE(body->prepared().html.contains(u"www.bank.example"_s));

  clickText(u"www.bank.example"_s);
  const QStringList texts = dialogTexts();
  EXPECT_TRUE(texts.contains(u"The link shows"_s)) << texts.join(u" | ").toStdString();
  pressInOverlay(u"Cancel"_s);
  EXPECT_TRUE(launched.isEmpty());

  // The table of contents at the top leads to a section far down.
  bool declined = false;
  QObject::connect(body, &HtmlMailBody::linkHandled, body,
                   [&](const QString&, bool handled) { declined = !handled; });
  area->verticalScrollBar()->setValue(0);
  clickText(u"Part 4"_s);
  ASSERT_TRUE(spinUntil([&] { return declined; }));
  const QTextCursor target = body->browser()->document()->find(u"Section 120:"_s);
  ASSERT_FALSE(target.isNull());
  const int y = body->browser()->viewport()->mapTo(area->widget(),
                                                   body->browser()->cursorRect(target).center()).y();
  const int top = area->verticalScrollBar()->value();
  EXPECT_GT(top, 10'000);
  EXPECT_TRUE(y >= top && y <= top + area->viewport()->height()) << y << " not in " << top;
}

}  // namespace
}  // namespace qp::test
