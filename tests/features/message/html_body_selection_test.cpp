// The HTML body drawn by the layout engine, as a reader selects, copies and tabs through it:
// real HTML in the real widget inside a scroll area, driven with QTest.

#include "features/message/body/body_interaction.h"
#include "features/message/body/html_mail_body.h"
#include "helpers/await.h"
#include "helpers/screenshot.h"
#include "platform/async/future.h"
#include "platform/ui/key_conventions.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Puts the body in a scroll area between two buttons and drives it with simulated mouse, key and
// accessibility events. The fixture's link handler records each opened link in `taps`, so a test
// compares what was opened, and in which order, as plain values. Click and drag points come from
// the laid-out runs, which is why SetUp waits for the layout before a test starts. Selection and
// link focus are read through the body's BodyInteraction, copied text through the application-wide
// clipboard, which is cleared before each Ctrl+C so that old text cannot pass for a copy.
struct LinkTap {
  QString address;
  std::optional<QString> text;
  bool operator==(const LinkTap&) const = default;
};

// The expected strings depend on this markup: the two paragraphs copy with a blank line between
// them, and the second link is broken by <b> yet must be reported as one text, "ask us".
const QString kMail =
    u"<p>Spring sale: everything must go</p>"
    u"<p><a href=\"https://shop.example/spring\">Shop now</a> or "
    u"<a href=\"https://shop.example/help\">ask <b>us</b></a></p>"_s;

class HtmlBodySelection : public testing::Test {
 protected:
  void SetUp() override {
    auto* column = new QVBoxLayout(&window);
    before = new QPushButton(u"Reply"_s, &window);
    column->addWidget(before);
    auto* area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    // Keeps the scroll area itself out of the tab order, so one Tab from `before` lands in the
    // body.
    area->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    auto* inside = new QVBoxLayout(page);
    body = new HtmlMailBody(kMail, [this](const QString& address, const std::optional<QString>& text) {
      taps.append({address, text});
      Promise<bool> promise;
      // Resolved before the future is handed back, so the body gets an answer that is already
      // there.
      promise.resolve(true);
      return promise.future();
    });
    inside->addWidget(body);
    inside->addStretch();
    area->setWidget(page);
    column->addWidget(area);
    after = new QPushButton(u"Forward"_s, &window);
    column->addWidget(after);
    window.resize(520, 320);
    window.show();
    window.activateWindow();
    // Focus checks need an active window: hasFocus() stays false in an inactive one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(spinUntil([&] { return body->isComplete() && !body->textRuns().isEmpty(); }));
    interaction = BodyInteraction::of(body);
    ASSERT_NE(interaction, nullptr);
  }
  // The first run with this text, in the body's coordinates.
  QRectF runRect(const QString& text) const {
    // The match is exact and runs hold single words here, so ask for "Shop", not "Shop now".
    // Without a match the test is marked failed but goes on with an empty rectangle.
    for (const TextRun& run : body->textRuns())
      if (run.text == text) return run.rect.translated(body->documentOrigin());
    ADD_FAILURE() << "no run " << text.toStdString();
    return {};
  }
  void tab(bool forward = true) {
    // The key goes to whichever widget has focus at that moment, so repeated calls walk on from
    // where the last one ended.
    QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
  }

  // Owns the whole widget tree; the widget pointers below are only borrowed from it.
  QWidget window;
  QPushButton* before = nullptr;
  QPushButton* after = nullptr;
  HtmlMailBody* body = nullptr;
  BodyInteraction* interaction = nullptr;
  QList<LinkTap> taps;
};

TEST_F(HtmlBodySelection, ADragSelectsAndCtrlCCopiesIt) {
  const QRectF sale = runRect(u"sale:"_s);
  const QRectF everything = runRect(u"everything"_s);
  // One pixel inside the outer edges of the two words, so the drag takes in their first and last
  // letters and nothing beyond.
  const QPoint from(qRound(sale.left() + 1), qRound(sale.center().y()));
  const QPoint to(qRound(everything.right() - 1), qRound(everything.center().y()));
  QTest::mousePress(body, Qt::LeftButton, {}, from);
  QTest::mouseMove(body, to);
  QTest::mouseRelease(body, Qt::LeftButton, {}, to);
  EXPECT_EQ(interaction->selection().selectedText(), u"sale: everything"_s);
  EXPECT_TRUE(taps.isEmpty());
  QApplication::clipboard()->clear();
  QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), u"sale: everything"_s);

  // A click on a link that does not drag opens it, with the text it shows.
  QTest::mouseClick(body, Qt::LeftButton, {}, runRect(u"Shop"_s).center().toPoint());
  ASSERT_EQ(taps.size(), 1);
  EXPECT_EQ(taps[0], (LinkTap{u"https://shop.example/spring"_s, u"Shop now"_s}));
  EXPECT_FALSE(interaction->selection().hasSelection());
}

TEST_F(HtmlBodySelection, TheContextMenuSelectsAllAndCopies) {
  const QPoint at = runRect(u"Spring"_s).center().toPoint();
  QContextMenuEvent open(QContextMenuEvent::Mouse, at, body->mapToGlobal(at));
  // Delivered synchronously, so the popup can be looked up on the next line.
  QApplication::sendEvent(body, &open);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* action : menu->actions()) items << action->text();
  EXPECT_EQ(items, (QStringList{u"Copy"_s, u"Select all"_s}));
  menu->actions()[1]->trigger();
  menu->close();
  QApplication::clipboard()->clear();
  QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(),
            u"Spring sale: everything must go\n\nShop now or ask us"_s);
}

TEST_F(HtmlBodySelection, TabReachesEachLinkEnterOpensItAndTheNextTabLeaves) {
  // A selection stays while the keyboard moves on through the links.
  const QPoint from = runRect(u"sale:"_s).topLeft().toPoint() + QPoint(1, 4);
  const QPoint to = runRect(u"must"_s).bottomRight().toPoint() - QPoint(1, 4);
  QTest::mousePress(body, Qt::LeftButton, {}, from);
  QTest::mouseMove(body, to);
  QTest::mouseRelease(body, Qt::LeftButton, {}, to);
  ASSERT_EQ(interaction->selection().selectedText(), u"sale: everything must"_s);
  // As in the app, where Return first reaches the focused control as Space.
  ui::KeyConventions::install();
  before->setFocus(Qt::TabFocusReason);
  tab();
  ASSERT_TRUE(body->hasFocus());
  QTest::keyClick(body, Qt::Key_Return);
  tab();
  // The keypad's Enter is a different key from Return above; both must open the focused link.
  QTest::keyClick(body, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(taps, (QList<LinkTap>{{u"https://shop.example/spring"_s, u"Shop now"_s},
                              {u"https://shop.example/help"_s, u"ask us"_s}}));
  writeScreenshot(&window, u"html_body_focused_link"_s);
  tab();
  EXPECT_TRUE(after->hasFocus());
  tab(false);
  EXPECT_TRUE(body->hasFocus());
  // Coming back with Shift+Tab enters at the last link, index 1 of 0 and 1, not at the first.
  EXPECT_EQ(interaction->linkFocus().focused()->link, 1);
}

TEST_F(HtmlBodySelection, AScreenReaderReadsTheMailAndItsLinks) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(body);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Document);
  ASSERT_NE(node->textInterface(), nullptr);
  const int count = node->textInterface()->characterCount();
  EXPECT_EQ(node->textInterface()->text(0, count),
            u"Spring sale: everything must go\n\nShop now or ask us"_s);
  ASSERT_EQ(node->childCount(), 2);
  EXPECT_EQ(node->child(0)->role(), QAccessible::Link);
  EXPECT_EQ(node->child(0)->text(QAccessible::Name), u"Shop now"_s);
  EXPECT_EQ(node->child(1)->text(QAccessible::Name), u"ask us"_s);
  // Pressing the accessible child must reach the same link handler as a click does.
  node->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(taps.size(), 1);
  EXPECT_EQ(taps[0].address, u"https://shop.example/help"_s);
}

}  // namespace
}  // namespace qp::test
