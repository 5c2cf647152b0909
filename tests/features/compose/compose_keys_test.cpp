// Writing a message by keyboard: Tab goes from field to field and never presses the Cc/Bcc
// toggle, which has keys of its own.
#include "compose_fixture.h"

#include "features/compose/recipient_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Types and presses go to whichever widget holds the focus, not to a named field. A wrong Tab
// order therefore puts text in the wrong place, where the later checks on the fields see it.
class ComposeKeys : public ComposeFixture {
 protected:
  // Keyboard tests depend on an application-wide focus widget, so the window is made active first,
  // and the wait on the To input makes sure the first key has somewhere to land.
  ComposeScreen* openActive() {
    start();
    ComposeScreen* screen = open();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(spinUntil([&] { return screen->toField()->input()->hasFocus(); }));
    return screen;
  }
  QWidget* focused() { return QApplication::focusWidget(); }
  void keys(const QString& text) { QTest::keyClicks(focused(), text); }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(focused(), key, modifiers);
  }
};

TEST_F(ComposeKeys, TabFromToGoesToTheSubjectAndABlankThereIsPartOfIt) {
  ComposeScreen* screen = openActive();
  keys(u"ann@x.org"_s);
  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), screen->subjectEdit());
  keys(u"Lunch on Friday"_s);
  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), screen->bodyEdit());
  keys(u"Noon?"_s);

  EXPECT_EQ(screen->subjectEdit()->text(), u"Lunch on Friday");
  EXPECT_FALSE(screen->ccField()->isVisible());
  // Looking at the controllers as well as the visibility shows that no text slipped into the
  // hidden Cc and Bcc fields on the way.
  EXPECT_TRUE(screen->ccField()->controller()->all().isEmpty());
  EXPECT_TRUE(screen->bccField()->controller()->all().isEmpty());
  EXPECT_TRUE(screen->bodyEdit()->toPlainText().startsWith(u"Noon?"));
  ASSERT_EQ(screen->toField()->controller()->all().size(), 1);
  EXPECT_EQ(screen->toField()->controller()->all()[0].email, u"ann@x.org");
}

TEST_F(ComposeKeys, WithCcShownTabVisitsCcAndBccBeforeTheSubject) {
  ComposeScreen* screen = openActive();
  EXPECT_TRUE(screen->ccBccButton()->toolTip().contains(u"Ctrl+Shift+C"));
  press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(screen->ccField()->isVisible());
  ASSERT_EQ(focused(), screen->ccField()->input());
  EXPECT_FALSE(screen->ccBccButton()->isVisible());
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), screen->bccField()->input());
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), screen->subjectEdit());
  // Going back from the subject takes three steps: Bcc, Cc, then To. The toggle is hidden by now,
  // so it adds no stop.
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), screen->toField()->input());
}

TEST_F(ComposeKeys, ShiftTabFromToReachesTheToggleAndSpaceOpensCc) {
  ComposeScreen* screen = openActive();
  // The toggle is the stop just before To, which is why going backwards finds it while Tab from To
  // does not.
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(focused(), screen->ccBccButton());
  press(Qt::Key_Space);
  ASSERT_TRUE(screen->ccField()->isVisible());
  EXPECT_EQ(focused(), screen->ccField()->input());
  keys(u"dan@x.org"_s);
  // Tab leaves Cc for Bcc with the typed address kept: it counts as one Cc recipient although no
  // comma ended it.
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), screen->bccField()->input());
  EXPECT_EQ(screen->ccField()->controller()->all().size(), 1);
}

}  // namespace
}  // namespace qp::test
