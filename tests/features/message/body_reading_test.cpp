// What a reader finds in both bodies alike, the HTML one and the plain-text one, in a scroll
// area as the message view holds them: the address of a link on the view's bottom edge, one
// menu with "Copy link address", the screen reader's document with its links and addresses, the
// focus ring of a link, and the clicks that select an address or a paragraph.

#include "features/message/body/body_interaction.h"
#include "features/message/body/html_mail_body.h"
#include "features/message/body/link_address_line.h"
#include "features/message/body/plain_text_body.h"
#include "helpers/await.h"
#include "helpers/screenshot.h"
#include "platform/async/future.h"
#include "platform/ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Runs one set of reading checks against two message body widgets, picked by the test parameter.
// The fixture puts a button above a scroll area that holds the body, and its helpers turn a link's
// position or a known word into a point in the widget that takes the mouse events, so the tests
// themselves seldom branch. Opening a link only appends its address to a list, which the tests
// compare with a table of expected links. Points depend on finished layout, so the fixture waits
// for an active window and for the HTML text before a test starts.
enum class Body { html, plain };

// The address in the last paragraph stands outside any anchor, so the double-click test can press
// on it without opening a link. The two anchors come in the order of kLinks: web first, mail
// second.
const QString kHtml =
    u"<p>Spring sale: everything must go</p>"
    u"<p>Buy it at <a href=\"https://shop.example/spring\">Shop now</a> or write to "
    u"<a href=\"mailto:anna.berg@example.com?subject=Sale\">anna.berg@example.com</a></p>"
    u"<p>Kind regards, the shop (sales.team@shop.example)</p>"_s;
// The same two links in the same order, written as bare addresses. The last paragraph has no
// address here, so both bodies have exactly two links.
const QString kText =
    u"Spring sale: everything must go\n\nBuy it at https://shop.example/spring or write to "
    u"anna.berg@example.com\n\nKind regards, the shop"_s;

struct Link {
  QString text;
  QString address;
};

// Window owns the widgets through Qt parenting, so the raw pointers are never deleted here.
// Exactly one of htmlBody and plainBody is set; body points at the same widget in either case.
class BodyReading : public testing::TestWithParam<Body> {
 protected:
  void SetUp() override {
    auto* column = new QVBoxLayout(&window);
    before = new QPushButton(u"Reply"_s, &window);
    column->addWidget(before);
    area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    // A scroll area takes focus by default. Without this, one Tab from the button would stop at
    // the area and not in the body.
    area->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    auto* inside = new QVBoxLayout(page);
    // Records the address and ignores the second argument. The promise is resolved before its
    // future is returned, so the body gets its answer, true, without waiting.
    const auto onLink = [this](const QString& address, const std::optional<QString>&) {
      opened.append(address);
      Promise<bool> promise;
      promise.resolve(true);
      return promise.future();
    };
    if (html()) {
      htmlBody = new HtmlMailBody(kHtml, onLink);
      body = htmlBody;
    } else {
      plainBody = new PlainTextBody(kText, onLink);
      body = plainBody;
    }
    inside->addWidget(body);
    inside->addStretch();
    // The page gets its layout before it is handed over, as QScrollArea requires; the area then
    // owns it.
    area->setWidget(page);
    column->addWidget(area);
    window.resize(560, 300);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window. A fatal failure here keeps the test from running at
    // all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (html()) {
      // The HTML points are worked out from the text runs, so being complete is not enough: there
      // must be runs too.
      ASSERT_TRUE(spinUntil([&] { return htmlBody->isComplete() && !htmlBody->textRuns().isEmpty(); }));
    }
    QCoreApplication::processEvents();
  }

  bool html() const { return GetParam() == Body::html; }
  // What the mouse events go to.
  QWidget* target() const { return html() ? body : plainBody->viewport(); }
  // The middle of a link's first box, in target() coordinates.
  QPoint linkPoint(int position) const {
    if (html()) {
      // A link broken over two lines has several boxes, and the middle of all of them together
      // could miss its text, so the first box is used. HTML boxes need converting to widget
      // coordinates; the plain ones are used as they are.
      const FocusableLink& link = BodyInteraction::of(body)->linkFocus().links().at(position);
      return BodyInteraction::of(body)->toCanvas(link.rects.first().center()).toPoint();
    }
    return plainBody->linkBoxes(position).first().center().toPoint();
  }
  // A point in the word "Spring" of the first paragraph.
  QPoint textPoint() const {
    if (html()) {
      // Matches a run that is exactly this word, then adds the document's origin to get a point in
      // the widget. If there is none, the failure is recorded and the test goes on with the point
      // 0, 0.
      for (const TextRun& run : htmlBody->textRuns())
        if (run.text == u"Spring") return (run.rect.center() + htmlBody->documentOrigin()).toPoint();
      ADD_FAILURE() << "no run Spring";
      return {};
    }
    QTextCursor cursor(plainBody->document());
    // Position 3 lies between "Spr" and "ing", so inside the word. The cursor's rectangle is in
    // viewport coordinates, which is what target() needs.
    cursor.setPosition(3);
    return plainBody->cursorRect(cursor).center();
  }
  int lineHeight() const {
    return int(QFontMetrics(ui::activeTheme().text.bodyMedium.font).height());
  }
  QString selected() const {
    // Qt separates paragraphs in a cursor's selected text with U+2029, which is turned into a
    // newline here.
    return html() ? BodyInteraction::of(body)->selection().selectedText()
                  : plainBody->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
  }
  // The event is delivered at once, so the menu has to be up when sendEvent returns. The result is
  // null when no popup is open or when it is not a QMenu.
  QMenu* openMenu(QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target()->mapToGlobal(at));
    QApplication::sendEvent(target(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  // Puts order, grouping and enabled state into one comparable list: a separator becomes "-" and a
  // disabled Copy becomes "Copy (off)".
  static QStringList entries(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
      texts << (action->isSeparator() ? u"-"_s : action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
    return texts;
  }
  void tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
  // The time is set by hand, so a test decides how far apart clicks are without really waiting. A
  // release reports no button as still held.
  void mouse(QEvent::Type type, QPoint at, ulong time) {
    QMouseEvent event(type, at, target()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(target(), &event);
  }
  // The second press comes as a press and a double click with the same time. From 10'000 the
  // events fall at 10'000, 10'010, 10'100, 10'100 and 10'110.
  void doubleClick(QPoint at, ulong time) {
    mouse(QEvent::MouseButtonPress, at, time);
    mouse(QEvent::MouseButtonRelease, at, time + 10);
    mouse(QEvent::MouseButtonPress, at, time + 100);
    mouse(QEvent::MouseButtonDblClick, at, time + 100);
    mouse(QEvent::MouseButtonRelease, at, time + 110);
  }

  QWidget window;
  QPushButton* before = nullptr;
  QScrollArea* area = nullptr;
  QWidget* body = nullptr;
  HtmlMailBody* htmlBody = nullptr;
  PlainTextBody* plainBody = nullptr;
  QStringList opened;
};

const Link kLinks[] = {
    {u"Shop now"_s, u"https://shop.example/spring"_s},
    {u"anna.berg@example.com"_s, u"mailto:anna.berg@example.com?subject=Sale"_s},
};
// In the plain body a link's text is its address, so position 0 has the URL for both. Position 1
// keeps its text but loses "?subject=Sale", which only the HTML anchor has.
Link linkOf(Body body, int position) {
  Link link = kLinks[position];
  if (body == Body::plain && position == 0) link.text = link.address;
  if (body == Body::plain && position == 1) link.address = u"mailto:anna.berg@example.com"_s;
  return link;
}

TEST_P(BodyReading, ThePointedLinksAddressShowsOnOneLineAtTheViewsBottomEdge) {
  QWidget* line = linkAddressLine(body);
  // The line may not exist before the first link is pointed at, so null and hidden both pass, and
  // it is looked up again after the move.
  EXPECT_TRUE(line == nullptr || !line->isVisible());
  QTest::mouseMove(target(), linkPoint(0));
  line = linkAddressLine(body);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->isVisible());
  EXPECT_EQ(line->accessibleName(), linkOf(GetParam(), 0).address);
  // On the edge of what the view shows, one line high, and not as a tooltip.
  const QRect shown = area->viewport()->geometry();
  EXPECT_EQ(line->parentWidget(), area);
  // The viewport's geometry and the line's are both relative to the scroll area, so the two
  // bottoms compare directly.
  EXPECT_EQ(line->geometry().bottom(), shown.bottom());
  // An address wrapped onto a second line would reach this height.
  EXPECT_LT(line->height(), 2 * QFontMetrics(ui::activeTheme().text.bodySmall.font).height());
  EXPECT_TRUE(body->toolTip().isEmpty());
  writeScreenshot(&window, html() ? u"body_link_address_html"_s : u"body_link_address_plain"_s);

  QTest::mouseMove(target(), textPoint());
  EXPECT_FALSE(line->isVisible());
  QTest::mouseMove(target(), linkPoint(1));
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->accessibleName(), linkOf(GetParam(), 1).address);
  QTest::mouseMove(target(), textPoint());

  // The keyboard's link says where it goes too, with the app's ring round it.
  before->setFocus(Qt::TabFocusReason);
  // One Tab from the button has to reach the body and its first link together. The pointer was
  // moved off the links before, so only focus can show the line now.
  tab();
  ASSERT_TRUE(body->hasFocus());
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->accessibleName(), linkOf(GetParam(), 0).address);
  const QImage drawn = body->grab().toImage();
  const QColor ring = ui::activeTheme().colors.secondary;
  const QPoint link = target()->mapTo(body, linkPoint(0));
  int ringPixels = 0;
  // Searches the full width, one line height above and below the link's middle, for pixels of
  // exactly the ring's colour; rows outside the image are skipped.
  for (int y = link.y() - lineHeight(); y <= link.y() + lineHeight(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (drawn.rect().contains(x, y) && drawn.pixelColor(x, y) == ring) ++ringPixels;
  EXPECT_GT(ringPixels, 20);
  writeScreenshot(&window, html() ? u"body_focused_link_html"_s : u"body_focused_link_plain"_s);
  QTest::keyClick(body, Qt::Key_Return);
  // Comparing the whole list also shows that pointing and focusing opened nothing.
  EXPECT_EQ(opened, QStringList{linkOf(GetParam(), 0).address});
  before->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(line->isVisible());
}

enum class Spot { text, webLink, mailLink };

struct MenuCase {
  const char* label;
  Spot spot;
  QStringList entries;
  QString copied;  // by the first entry, when it is enabled
};

// A suite of its own on the same fixture, so it needs its own instantiation at the end.
class BodyMenu : public BodyReading {};

TEST_P(BodyMenu, OneMenuOfTheAppsLookCopiesTheLinksRealAddress) {
  // For the mail link the copied text is the bare address, without "mailto:" or the subject that
  // its link address carries in HTML.
  const MenuCase kCases[] = {
      {"OnText", Spot::text, {u"Copy (off)"_s, u"Select all"_s}, {}},
      {"OnAWebLink",
       Spot::webLink,
       {u"Copy link address"_s, u"-"_s, u"Copy (off)"_s, u"Select all"_s},
       u"https://shop.example/spring"_s},
      {"OnAMailLink",
       Spot::mailLink,
       {u"Copy link address"_s, u"-"_s, u"Copy (off)"_s, u"Select all"_s},
       u"anna.berg@example.com"_s},
  };
  for (const MenuCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const QPoint at = c.spot == Spot::text      ? textPoint()
                      : c.spot == Spot::webLink ? linkPoint(0)
                                                : linkPoint(1);
    QMenu* menu = openMenu(at);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), u"bodyContextMenu"_s);
    EXPECT_EQ(entries(menu), c.entries);
    // Entries carry the app's icons and no mnemonics.
    for (const QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
      EXPECT_FALSE(action->text().contains(u'&'));
    }
    // Emptied for each case, so text copied by an earlier one cannot pass for this one's. On plain
    // text nothing is triggered and the clipboard must stay empty.
    QApplication::clipboard()->clear();
    if (!c.copied.isEmpty()) menu->actions().first()->trigger();
    // Closed before the next round, since openMenu returns whichever popup is active.
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
    EXPECT_TRUE(opened.isEmpty());
  }

  // Select all, then Copy: the whole text.
  QMenu* menu = openMenu(textPoint());
  ASSERT_NE(menu, nullptr);
  // Off a link, Select all is the last entry and Copy the first. The menu is then opened again to
  // see Copy enabled by the new selection.
  menu->actions().last()->trigger();
  menu->close();
  menu = openMenu(textPoint());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->actions().first()->isEnabled());
  QApplication::clipboard()->clear();
  menu->actions().first()->trigger();
  writeScreenshot(menu, html() ? u"body_menu_html"_s : u"body_menu_plain"_s);
  menu->close();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(u"Spring sale"_s)) << copied.toStdString();
  EXPECT_TRUE(copied.endsWith(html() ? u"Kind regards, the shop (sales.team@shop.example)"_s
                                     : u"Kind regards, the shop"_s))
      << copied.toStdString();
}

TEST_P(BodyReading, AScreenReaderFindsADocumentWhoseLinksHaveTheirAddresses) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(body);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Document);
  EXPECT_EQ(node->text(QAccessible::Name), u"Message text"_s);
  EXPECT_TRUE(node->state().readOnly);
  QAccessibleTextInterface* text = node->textInterface();
  ASSERT_NE(text, nullptr);
  const QString whole = text->text(0, text->characterCount());
  EXPECT_TRUE(whole.startsWith(u"Spring sale: everything must go"_s)) << whole.toStdString();
  // Only links are children: the unlinked address in the HTML text must not add a third.
  ASSERT_EQ(node->childCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Link expected = linkOf(GetParam(), i);
    QAccessibleInterface* link = node->child(i);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->parent(), node);
    EXPECT_EQ(node->indexOfChild(link), i);
    EXPECT_EQ(link->text(QAccessible::Name), expected.text);
    EXPECT_EQ(link->text(QAccessible::Value), expected.address);
    QAccessibleHyperlinkInterface* hyperlink = link->hyperlinkInterface();
    ASSERT_NE(hyperlink, nullptr);
    EXPECT_EQ(hyperlink->anchorTarget(), expected.address);
    // The link's offsets count in the document's whole text, with the end exclusive, so their
    // difference is the length.
    EXPECT_EQ(whole.mid(hyperlink->startIndex(), hyperlink->endIndex() - hyperlink->startIndex()),
              expected.text);
    EXPECT_FALSE(link->rect().isEmpty());
    // Both rect() and childAt() use screen coordinates, so the middle of a link must lead back to
    // that link.
    EXPECT_EQ(node->childAt(link->rect().center().x(), link->rect().center().y()), link);
    ASSERT_NE(link->actionInterface(), nullptr);
    EXPECT_EQ(link->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
  }
  // Pressing through accessibility has to reach the same handler as Return does.
  node->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened, QStringList{linkOf(GetParam(), 1).address});
  // The focused link is the focused child.
  before->setFocus(Qt::TabFocusReason);
  tab();
  EXPECT_TRUE(node->child(0)->state().focused);
  EXPECT_FALSE(node->child(1)->state().focused);
}

TEST_P(BodyReading, ADoubleClickSelectsAWholeMailAddress) {
  // In the HTML body an address of the text, not a link (whose first click opens it); every
  // address of a plain text is a link.
  QPoint at = linkPoint(1) + QPoint(4, 0);  // about "berg@example", past its middle
  // For HTML the point moves from the mail link to the run with the unlinked address.
  if (html()) {
    for (const TextRun& run : htmlBody->textRuns())
      if (run.text.contains(u"sales.team"))
        at = (run.rect.center() + htmlBody->documentOrigin()).toPoint();
  }
  doubleClick(at, 10'000);
  // In the HTML text the address stands in parentheses, and the selection must leave them out.
  EXPECT_EQ(selected(), html() ? u"sales.team@shop.example"_s : u"anna.berg@example.com"_s);
  if (html()) {
    EXPECT_TRUE(opened.isEmpty());
  }
}

TEST_P(BodyReading, ATripleClickSelectsTheParagraph) {
  doubleClick(textPoint(), 20'000);
  ASSERT_EQ(selected(), u"Spring"_s);
  // This third press comes at 20'200, 100 ms after the double click at 20'100.
  mouse(QEvent::MouseButtonPress, textPoint(), 20'200);
  mouse(QEvent::MouseButtonRelease, textPoint(), 20'210);
  // Trimmed, so a selection that takes in the paragraph's break passes too.
  EXPECT_EQ(selected().trimmed(), u"Spring sale: everything must go"_s);
  // Later, a press is a press again.
  doubleClick(textPoint(), 30'000);
  // Now 1'900 ms lie between the double click at 30'100 and the press, so it must not count as a
  // third click.
  mouse(QEvent::MouseButtonPress, textPoint(), 32'000);
  mouse(QEvent::MouseButtonRelease, textPoint(), 32'010);
  if (html()) {
    EXPECT_EQ(selected(), QString());
  }
}

// Ends the test names in "Html" or "Plain" where GoogleTest would otherwise put an index.
const auto kBodyName = [](const auto& info) {
  return std::string(info.param == Body::html ? "Html" : "Plain");
};
INSTANTIATE_TEST_SUITE_P(Bodies, BodyReading, testing::Values(Body::html, Body::plain), kBodyName);
INSTANTIATE_TEST_SUITE_P(Bodies, BodyMenu, testing::Values(Body::html, Body::plain), kBodyName);

}  // namespace
}  // namespace qp::test
