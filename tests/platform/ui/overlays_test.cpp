#include "platform/ui/overlays.h"
#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qp::ui {
namespace {

class OverlaysTest : public testing::Test {
 protected:
  OverlaysTest() {
    window.resize(800, 600);
    window.show();
  }

  OverlayHandle twoButtonDialog() {
    DialogSpec spec;
    spec.title = QStringLiteral("Delete forever?");
    spec.message = QStringLiteral("This cannot be undone.");
    spec.buttons = {{QStringLiteral("Cancel"), ButtonVariant::Text, 0},
                    {QStringLiteral("Delete"), ButtonVariant::Destructive, 1}};
    return showDialog(&anchor, spec);
  }

  static QPushButton* button(const OverlayHandle& h, const QString& label) {
    for (auto* b : h.panel()->findChildren<QPushButton*>())
      if (b->text() == label) return b;
    return nullptr;
  }

  static std::optional<int> answer(const OverlayHandle& h) {
    FakeTimerService::runQueued();
    if (!h.closed().isSettled()) return std::nullopt;
    return h.closed().result();
  }

  QWidget window;
  QWidget anchor{&window};
};

TEST_F(OverlaysTest, ADialogAnswersWithTheResultOfTheButtonPressed) {
  for (const auto& [label, expected] :
       {std::pair{QStringLiteral("Cancel"), 0}, std::pair{QStringLiteral("Delete"), 1}}) {
    SCOPED_TRACE(label.toStdString());
    const OverlayHandle dialog = twoButtonDialog();
    // Showing returns at once: the answer comes later, no nested loop runs.
    EXPECT_FALSE(dialog.closed().isSettled());
    QTest::mouseClick(button(dialog, label), Qt::LeftButton);
    EXPECT_EQ(answer(dialog), expected);
    EXPECT_TRUE(openOverlays(&window).empty());
  }
}

TEST_F(OverlaysTest, EscapeOrATapOnTheScrimDismissesButATapOnTheCardDoesNot) {
  OverlayHandle dialog = twoButtonDialog();
  QWidget* scrim = dialog.panel()->parentWidget();
  QTest::mouseClick(dialog.panel(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(answer(dialog), std::nullopt);
  QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(answer(dialog), kDismissed);

  dialog = twoButtonDialog();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.panel(),
                  Qt::Key_Escape);
  EXPECT_EQ(answer(dialog), kDismissed);
}

TEST_F(OverlaysTest, ADialogThatMustBeAnsweredIgnoresEscapeAndTheScrim) {
  DialogSpec spec;
  spec.title = QStringLiteral("Choose");
  spec.dismissible = false;
  spec.buttons = {{QStringLiteral("OK"), ButtonVariant::Filled, 7}};
  const OverlayHandle dialog = showDialog(&anchor, spec);
  QTest::mouseClick(dialog.panel()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(dialog.panel()->parentWidget(), Qt::Key_Escape);
  EXPECT_EQ(answer(dialog), std::nullopt);
  QTest::mouseClick(button(dialog, QStringLiteral("OK")), Qt::LeftButton);
  EXPECT_EQ(answer(dialog), 7);
}

TEST_F(OverlaysTest, ADialogIsCentredAndItsMessageKeepsToItsWidth) {
  DialogSpec spec;
  spec.title = QStringLiteral("Title");
  spec.message = QString(400, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word "));
  spec.maxMessageWidth = 420;
  const OverlayHandle dialog = showDialog(&anchor, spec);
  const QRect card = dialog.panel()->geometry();
  EXPECT_NEAR(card.center().x(), window.width() / 2, 1);
  EXPECT_NEAR(card.center().y(), window.height() / 2, 1);
  auto* message = dialog.panel()->findChild<QWidget*>(QStringLiteral("qpDialogMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_LE(message->width(), 420);
  dialog.close();
}

TEST_F(OverlaysTest, ABottomSheetSitsOnTheBottomEdgeAndCanBeClosedFromItsContent) {
  auto* content = new QPushButton(QStringLiteral("Pick"));
  content->setMinimumHeight(120);
  const OverlayHandle sheet = showBottomSheet(&anchor, content);
  EXPECT_EQ(sheet.panel()->geometry().bottom(), window.height() - 1);
  EXPECT_LE(sheet.panel()->width(), 640);
  overlayOf(content).close(3);
  EXPECT_EQ(answer(sheet), 3);
}

TEST_F(OverlaysTest, ADrawerSlidesInFromTheStartEdgeAndClosesOnTheScrim) {
  const OverlayHandle drawer = showDrawer(&anchor, new QLabel(QStringLiteral("Sidebar")), 300);
  EXPECT_EQ(drawer.panel()->geometry(), QRect(0, 0, 300, window.height()));
  QTest::mouseClick(drawer.panel()->parentWidget(), Qt::LeftButton, {}, QPoint(700, 300));
  EXPECT_EQ(answer(drawer), kDismissed);
}

TEST_F(OverlaysTest, AnOverlayFollowsTheWindowsSize) {
  const OverlayHandle drawer = showDrawer(&anchor, new QLabel(QStringLiteral("Sidebar")));
  window.resize(1000, 700);
  QApplication::processEvents();
  EXPECT_EQ(drawer.panel()->parentWidget()->geometry(), QRect(0, 0, 1000, 700));
  EXPECT_EQ(drawer.panel()->height(), 700);
}

// A covered sheet shows nothing, and neither Escape nor a press on it answers while it is
// covered; uncovered it shows again with the keyboard where it was.
TEST_F(OverlaysTest, ACoveredOverlayShowsNothingAndAnswersNothingUntilUncovered) {
  auto* content = new QWidget;
  new QPushButton(QStringLiteral("First"), content);
  auto* second = new QPushButton(QStringLiteral("Second"), content);
  second->move(0, 60);
  content->setMinimumHeight(120);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QImage page = window.grab().toImage();
  const OverlayHandle sheet = showBottomSheet(&anchor, content);
  second->setFocus(Qt::TabFocusReason);
  sheet.setCovered(true);
  EXPECT_FALSE(sheet.panel()->isVisible());
  EXPECT_EQ(window.grab().toImage(), page);
  QWidget* scrim = sheet.panel()->parentWidget();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : scrim,
                  Qt::Key_Escape);
  QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(answer(sheet), std::nullopt);
  sheet.setCovered(false);
  EXPECT_TRUE(sheet.panel()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), second);  // not the first, where it would start
  QTest::keyClick(second, Qt::Key_Escape);
  EXPECT_EQ(answer(sheet), kDismissed);
}

TEST(OverlayOfAClosedWindow, AnswersDismissedSoNoWaiterHangs) {
  auto window = std::make_unique<QWidget>();
  window->resize(400, 300);
  window->show();
  const OverlayHandle h = showDialog(window.get(), DialogSpec{});
  window.reset();
  ASSERT_TRUE(h.closed().isSettled());
  EXPECT_EQ(h.closed().result(), kDismissed);
  h.close(3);  // harmless once gone
}

TEST(OverlayWithoutWindow, AnswersDismissedAtOnce) {
  const OverlayHandle h = showDialog(nullptr, DialogSpec{});
  ASSERT_TRUE(h.closed().isSettled());
  EXPECT_EQ(h.closed().result(), kDismissed);
}

}  // namespace
}  // namespace qp::ui
