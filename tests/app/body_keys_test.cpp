// Reading a long mail in the reading pane with the keyboard, as in any reading view: the keys
// pressed with the focus in an HTML body and in a plain-text body act on the mail, not on the
// list around it, and the header's selectable texts follow the same rule.
#include "features/message/body/body_interaction.h"
#include "features/message/body/html_mail_body.h"
#include "features/message/body/plain_text_body.h"
#include "features/message/message_header.h"
#include "features/message/message_view.h"
#include "features/message/thread_entry.h"
#include "shell_fixture.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

using test::Json;

enum class Body { html, plain };

// The last line shows the address itself, where the HTML body shows only its link text, so the two
// kinds end differently when copied.
std::string longText() {
  std::string text;
  for (int i = 1; i <= 60; ++i)
    text += "Paragraph " + std::to_string(i) + " of the long report, with words enough.\n\n";
  return text + "Write to anna.berg@example.com.";
}

std::string longHtml() {
  std::string html;
  // Tall enough for more than two pages of the pane in any face the body gets.
  for (int i = 1; i <= 90; ++i)
    html += "<p>Paragraph " + std::to_string(i) + " of the long report, with words enough.</p>";
  return html + "<p>Write to <a href=\"mailto:anna.berg@example.com\">Anna</a>.</p>";
}

class BodyKeysFixture : public test::ShellFixture {
 protected:
  // Opens the long mail of that kind in the reading pane of three panes, the focus in its body.
  void openLongMail(Body kind) {
    const bool html = kind == Body::html;
    // Both kinds carry the plain text; adding bodyHtml is what makes the pane build an
    // HtmlMailBody.
    Json mail = test::FakeStore::messageJson(
        u"long"_s, {{"accountId", "acc_home"},
                    {"threadId", "thr_long"},
                    {"subject", "The long report"},
                    {"bodyText", longText()},
                    {"location", "inbox"},
                    {"isRead", true}});
    if (html) mail["bodyHtml"] = longHtml();
    server.store().messages.push_back(mail);
    startSignedIn(1400);
    ASSERT_TRUE(inboxLoaded());
    select(u"long"_s);
    // The body arrives after the selection, so it is polled; loadedBody() returns null at each
    // stage not yet built.
    ASSERT_TRUE(test::spinUntil([&] { return loadedBody() != nullptr; }));
    body = loadedBody();
    if (html) {
      auto* h = qobject_cast<HtmlMailBody*>(body);
      ASSERT_NE(h, nullptr);
      // A click before the text is laid out would land on nothing.
      ASSERT_TRUE(test::spinUntil([&] { return h->isComplete() && !h->textRuns().isEmpty(); }));
    } else {
      ASSERT_NE(qobject_cast<PlainTextBody*>(body), nullptr);
    }
    view = nullptr;
    // The search starts at the parent because a plain-text body has a viewport of its own; the
    // area wanted is the nearest one around the body that scrolls it.
    for (QWidget* w = body->parentWidget(); w && !view; w = w->parentWidget()) {
      auto* area = qobject_cast<QAbstractScrollArea*>(w);
      if (area && area->viewport()->isAncestorOf(body)) view = area;
    }
    ASSERT_NE(view, nullptr);
    // More than two pages keep the four positions apart: with a page of 500 and a maximum of 1200
    // they are 0, 500, 700 and 1200. At exactly 1000, one page down and one page up from the
    // bottom would both be 500.
    ASSERT_TRUE(test::spinUntil([&] { return bar()->maximum() > 2 * bar()->pageStep(); }));
    // A click into the first paragraph's text, as a reader starts reading.
    QTest::mouseClick(html ? body : static_cast<PlainTextBody*>(body)->viewport(),
                      Qt::LeftButton, {}, QPoint(30, 12));
    // Keys go to the widget with the focus, so the tests mean nothing unless the click put it in
    // the body.
    ASSERT_TRUE(body->hasFocus());
  }

  QWidget* loadedBody() {
    auto* v = pane() ? qobject_cast<MessageView*>(pane()->content()) : nullptr;
    msg::ThreadEntry* entry = v ? v->entry(u"long"_s) : nullptr;
    return entry && entry->content() ? entry->content()->body() : nullptr;
  }
  // Valid only once openLongMail() has found the view.
  QScrollBar* bar() const { return view->verticalScrollBar(); }

  // What the body holds selected, and its whole text.
  QString selectedInBody() const {
    // Qt separates paragraphs in a text cursor's selectedText() with U+2029 and not a newline, so
    // this result is fit for an emptiness check, not for comparing with copied text.
    if (auto* plain = qobject_cast<PlainTextBody*>(body)) return plain->textCursor().selectedText();
    return BodyInteraction::of(body)->selection().selectedText();
  }
  QString wholeBody() const {
    if (auto* plain = qobject_cast<PlainTextBody*>(body)) return plain->toPlainText();
    return BodyInteraction::of(body)->selection().text();
  }

  // Both belong to the pane and are found afresh by each openLongMail().
  QWidget* body = nullptr;
  QAbstractScrollArea* view = nullptr;
};

// Where the view stands before and after a key.
enum class At { top, onePageDown, onePageUpFromBottom, bottom };

struct ScrollKey {
  const char* label;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  At from;
  At to;
};

class BodyScrollKeys : public BodyKeysFixture,
                       public testing::WithParamInterface<std::tuple<Body, ScrollKey>> {
 protected:
  // Read from the bar at the moment of the call, so the values follow the real layout; the clamps
  // keep a page step within the range.
  int valueAt(At at) const {
    switch (at) {
      case At::top:
        return bar()->minimum();
      case At::onePageDown:
        return std::min(bar()->minimum() + bar()->pageStep(), bar()->maximum());
      case At::onePageUpFromBottom:
        return std::max(bar()->maximum() - bar()->pageStep(), bar()->minimum());
      case At::bottom:
        return bar()->maximum();
    }
    return -1;
  }
};

TEST_P(BodyScrollKeys, PageOrGoToTheEndsOfTheMail) {
  const auto& [kind, key] = GetParam();
  openLongMail(kind);
  bar()->setValue(valueAt(key.from));
  // Taken before the key, because Space, Home, End and the page keys could also move or pick in
  // the list around the mail.
  const QStringList before = selection();
  const auto opened = selected();
  press(key.key, key.modifiers);
  EXPECT_EQ(bar()->value(), valueAt(key.to));
  // The list around the mail stays as it was.
  EXPECT_EQ(selected(), opened);
  EXPECT_EQ(selection(), before);
  EXPECT_TRUE(body->hasFocus());
}

// Every key starts at the end it can move away from, so a key that is ignored leaves the bar still
// and fails.
const ScrollKey kScrollKeys[] = {
    {"Space", Qt::Key_Space, Qt::NoModifier, At::top, At::onePageDown},
    {"ShiftSpace", Qt::Key_Space, Qt::ShiftModifier, At::bottom, At::onePageUpFromBottom},
    {"End", Qt::Key_End, Qt::NoModifier, At::top, At::bottom},
    {"CtrlEnd", Qt::Key_End, Qt::ControlModifier, At::top, At::bottom},
    {"Home", Qt::Key_Home, Qt::NoModifier, At::bottom, At::top},
    {"CtrlHome", Qt::Key_Home, Qt::ControlModifier, At::bottom, At::top},
    {"PageDown", Qt::Key_PageDown, Qt::NoModifier, At::top, At::onePageDown},
    {"PageUp", Qt::Key_PageUp, Qt::NoModifier, At::bottom, At::onePageUpFromBottom},
};

INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyScrollKeys,
    testing::Combine(testing::Values(Body::html, Body::plain), testing::ValuesIn(kScrollKeys)),
    [](const auto& info) {
      // Two bodies by eight keys give 16 tests, named like HtmlShiftSpace; GoogleTest allows no
      // spaces or plus signs in these names.
      return std::string(std::get<0>(info.param) == Body::html ? "Html" : "Plain") +
             std::get<1>(info.param).label;
    });

class BodySelectKeys : public BodyKeysFixture, public testing::WithParamInterface<Body> {};

TEST_P(BodySelectKeys, CtrlASelectsTheMailsTextAndCtrlCCopiesIt) {
  openLongMail(GetParam());
  press(Qt::Key_A, Qt::ControlModifier);
  // Not the list's messages: the mail's own text.
  EXPECT_TRUE(selection().isEmpty()) << selection().join(u", "_s).toStdString();
  EXPECT_FALSE(selectedInBody().isEmpty());
  // Emptied so that text from an earlier test can't pass for this copy.
  QApplication::clipboard()->clear();
  press(Qt::Key_C, Qt::ControlModifier);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(u"Paragraph 1 of the long report"_s)) << copied.left(80).toStdString();
  EXPECT_TRUE(copied.endsWith(GetParam() == Body::html ? u"Write to Anna."_s : u"Write to anna.berg@example.com."_s))
      << copied.right(80).toStdString();
  // Start and end alone would miss a gap in the middle.
  EXPECT_EQ(copied, wholeBody());
}

TEST_P(BodySelectKeys, CtrlAOnTheHeadersSelectableSubjectSelectsIt) {
  openLongMail(GetParam());
  auto* subject = pane()->content()->findChild<ui::TextLabel*>(u"subject"_s);
  ASSERT_NE(subject, nullptr);
  ASSERT_TRUE(subject->isSelectable());
  // The double click is there to bring the focus into the label; without it Ctrl+A would go to the
  // body.
  QTest::mouseDClick(subject, Qt::LeftButton, {}, QPoint(8, subject->height() / 2));
  ASSERT_TRUE(subject->hasFocus());
  press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_EQ(subject->selectedText(), u"The long report"_s);
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodySelectKeys, testing::Values(Body::html, Body::plain),
                         [](const auto& info) {
                           return std::string(info.param == Body::html ? "Html" : "Plain");
                         });

}  // namespace
}  // namespace qp
