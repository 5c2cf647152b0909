#include "platform/ui/focus_ring.h"
#include "platform/ui/overlays.h"
#include "platform/ui/theme.h"
#include "helpers/screenshot.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace qp::ui {
namespace {

bool near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 24 && std::abs(qGreen(a) - b.green()) < 24 &&
         std::abs(qBlue(a) - b.blue()) < 24;
}

// A window with a field, a filled and a text button; the first Tab lands on the field.
class FocusRingTest : public testing::Test {
 protected:
  void SetUp() override {
    FocusRing::install();
    window.resize(400, 300);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 24, 24, 24);
    field = new QLineEdit(&window);
    filled = new QPushButton(QStringLiteral("Continue"), &window);
    setButtonVariant(filled, ButtonVariant::Filled);
    text = new QPushButton(QStringLiteral("Change"), &window);
    setButtonVariant(text, ButtonVariant::Text);
    for (QWidget* w :
         {static_cast<QWidget*>(field), static_cast<QWidget*>(filled), static_cast<QWidget*>(text)})
      column->addWidget(w);
    column->addStretch(1);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::MouseFocusReason);
  }
  void tab() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
  }
  // The pixel just inside the left edge of `w`, half-way down: where the ring runs.
  QRgb insideLeftEdge(QWidget* w) {
    const QImage shot = window.grab().toImage();
    const QPoint p = w->mapTo(&window, QPoint(FocusRing::kInset + FocusRing::kWidth / 2,
                                              w->height() / 2));
    return shot.pixel(p);
  }

  QWidget window;
  QLineEdit* field = nullptr;
  QPushButton* filled = nullptr;
  QPushButton* text = nullptr;
};

TEST_F(FocusRingTest, KeyboardFocusDrawsTheRingInsideEachButtonInTheSecondaryColour) {
  const QColor secondary = activeTheme().colors.secondary;
  for (QPushButton* button : {filled, text}) {
    SCOPED_TRACE(button->text().toStdString());
    tab();
    ASSERT_EQ(QApplication::focusWidget(), button);
    ASSERT_NE(FocusRing::current(), nullptr);
    EXPECT_EQ(FocusRing::current()->target(), button);
    EXPECT_TRUE(near(insideLeftEdge(button), secondary));
  }
}

// On a filled button the ring meets the fill: a line of the surface colour inside it sets it off,
// where a text button shows the ring alone.
TEST_F(FocusRingTest, AFilledButtonsRingIsSetOffFromItsFillByASurfaceLine) {
  const QColor surface = activeTheme().colors.surface;
  const auto justInside = [this](QWidget* w) {
    const QImage shot = window.grab().toImage();
    return shot.pixel(w->mapTo(&window, QPoint(FocusRing::kWidth + 1, w->height() / 2)));
  };
  tab();
  ASSERT_EQ(QApplication::focusWidget(), filled);
  EXPECT_TRUE(near(justInside(filled), surface));
  EXPECT_TRUE(near(insideLeftEdge(filled), activeTheme().colors.secondary));
  EXPECT_FALSE(test::writeScreenshot(&window, QStringLiteral("focus-ring-filled")).isEmpty());
  tab();
  ASSERT_EQ(QApplication::focusWidget(), text);
  EXPECT_FALSE(near(justInside(text), activeTheme().colors.secondary));
}

// A back button in the window's corner: the whole ring is drawn, none of it beyond the window.
TEST_F(FocusRingTest, AControlAtTheWindowsEdgeKeepsItsWholeRing) {
  auto* corner = new QPushButton(QStringLiteral("Back"), &window);
  setButtonVariant(corner, ButtonVariant::Text);
  corner->setGeometry(0, 0, 48, 48);
  corner->show();
  corner->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_NE(FocusRing::current(), nullptr);
  EXPECT_EQ(FocusRing::current()->geometry(), corner->geometry());
  EXPECT_TRUE(FocusRing::current()->ringRect().toRect().intersects(QRect(0, 0, 2, 48)));
  EXPECT_TRUE(near(insideLeftEdge(corner), activeTheme().colors.secondary));
  const QImage shot = window.grab().toImage();
  EXPECT_TRUE(near(shot.pixel(24, 1), activeTheme().colors.secondary));  // the top edge too
}

// A focus scope as large as the page (the shell's shortcut scope) gets no ring round the window.
TEST_F(FocusRingTest, AScopeSpanningThePageHasNoRing) {
  auto* scope = new QWidget(&window);
  scope->setFocusPolicy(Qt::StrongFocus);
  scope->setGeometry(0, 0, window.width(), window.height());
  scope->show();
  scope->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), scope);
  EXPECT_EQ(FocusRing::current(), nullptr);
}

TEST_F(FocusRingTest, AClickFocusesWithoutARingAndFieldsKeepTheirOwnBorder) {
  tab();  // onto the filled button, with a ring
  ASSERT_NE(FocusRing::current(), nullptr);
  QTest::mouseClick(text, Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), text);
  EXPECT_EQ(FocusRing::current(), nullptr);
  field->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(FocusRing::current(), nullptr);
}

TEST_F(FocusRingTest, TheRingFollowsItsControlAndGoesWithIt) {
  tab();
  ASSERT_NE(FocusRing::current(), nullptr);
  filled->move(filled->x() + 30, filled->y());
  QApplication::processEvents();
  EXPECT_TRUE(near(insideLeftEdge(filled), activeTheme().colors.secondary));
  filled->hide();
  // The focus moved on, and the ring with it.
  ASSERT_NE(FocusRing::current(), nullptr);
  EXPECT_EQ(FocusRing::current()->target(), QApplication::focusWidget());
  EXPECT_NE(FocusRing::current()->target(), filled);
}

TEST_F(FocusRingTest, AScrollAreaClipsTheRingOfAControlScrolledOutOfIt) {
  auto* area = new QScrollArea(&window);
  area->setGeometry(200, 200, 150, 60);
  auto* content = new QWidget;
  content->resize(150, 400);
  auto* inside = new QPushButton(QStringLiteral("Deep"), content);
  inside->setGeometry(20, 300, 100, 40);
  area->setWidget(content);
  area->show();
  inside->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // Scrolled out of sight: the ring is not drawn over the rest of the window.
  EXPECT_EQ(FocusRing::current(), nullptr);
  area->ensureWidgetVisible(inside);
  QApplication::processEvents();
  ASSERT_NE(FocusRing::current(), nullptr);
  const QRect viewport(area->viewport()->mapTo(&window, QPoint(0, 0)), area->viewport()->size());
  EXPECT_TRUE(viewport.contains(FocusRing::current()->geometry()));
}

}  // namespace
}  // namespace qp::ui
