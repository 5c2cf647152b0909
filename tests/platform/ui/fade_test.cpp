/*
 * Tests two fades without waiting for real time: crossFade() lays a snapshot label over an area
 * and fades it out, fadeIn() fades in the widget itself. Each test with a running fade finds its
 * animation through the opacity effect, jumps it to the end and looks at what is left. Objects
 * released with deleteLater() go once deleteDeferred() is called.
 */
#include "platform/ui/fade.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>

using namespace std::chrono_literals;

namespace qp::ui {
namespace {

// Relies on the animation being a child of the effect. Gives null for a null widget, for no effect
// and for an effect of another kind.
QPropertyAnimation* animationOf(QWidget* faded) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(faded ? faded->graphicsEffect() : nullptr);
  return effect ? effect->findChild<QPropertyAnimation*>() : nullptr;
}

// No event loop runs in these tests, and a plain processEvents() does not promise to deliver
// deferred deletes, so they are sent explicitly.
void deleteDeferred() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FadeTest : public testing::TestWithParam<std::chrono::milliseconds> {
 protected:
  FadeTest() {
    area.resize(300, 200);
    auto* text = new QLabel(QStringLiteral("Before"), &area);
    text->show();
    // Has to be on screen, since both fades leave a hidden widget alone.
    area.show();
  }
  QWidget area;
};

TEST_P(FadeTest, ASnapshotOfTheOldLookFadesOutOverTheNewOneAndRemovesItself) {
  const auto duration = GetParam();
  crossFade(&area, duration);
  // Looked up by name because the area already has a text label. The QPointer turns null when the
  // snapshot is deleted, which the last check needs.
  QPointer<QLabel> snapshot = area.findChild<QLabel*>(QStringLiteral("qpCrossFade"));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->geometry(), area.rect());
  // Later children are painted over earlier ones, so the last child is the topmost.
  EXPECT_EQ(area.children().last(), snapshot.data()) << "on top of what comes next";
  EXPECT_TRUE(snapshot->testAttribute(Qt::WA_TransparentForMouseEvents));
  QPropertyAnimation* animation = animationOf(snapshot);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->duration(), duration.count());
  EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
  EXPECT_DOUBLE_EQ(animation->startValue().toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(animation->endValue().toDouble(), 0.0);

  // Reaching the full duration stops the animation and emits finished() within this call.
  animation->setCurrentTime(static_cast<int>(duration.count()));
  deleteDeferred();
  EXPECT_FALSE(snapshot);
}

TEST_P(FadeTest, AWidgetFadesInAndPaintsDirectlyAgainAfterwards) {
  const auto duration = GetParam();
  fadeIn(&area, duration);
  QPropertyAnimation* animation = animationOf(&area);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->duration(), duration.count());
  EXPECT_DOUBLE_EQ(animation->startValue().toDouble(), 0.0);
  animation->setCurrentTime(static_cast<int>(duration.count()));
  deleteDeferred();
  // A widget with a graphics effect is painted through an offscreen pixmap, so the effect must be
  // gone, not just fully opaque.
  EXPECT_EQ(area.graphicsEffect(), nullptr);
}

// The reading pane, the application's theme and the sign-in steps.
INSTANTIATE_TEST_SUITE_P(Durations, FadeTest, testing::Values(150ms, 200ms, 220ms));

TEST(Fade, AFadeStartedOverARunningOneKeepsOnlyTheNewEffect) {
  QWidget page;
  page.resize(100, 100);
  page.show();
  fadeIn(&page, 200ms);
  // Watches the first animation: a widget holds one effect, and setting another deletes the old
  // one with its children.
  QPointer<QPropertyAnimation> first = animationOf(&page);
  fadeIn(&page, 200ms);
  deleteDeferred();
  EXPECT_FALSE(first) << "the replaced effect took its animation along";
  QPropertyAnimation* second = animationOf(&page);
  ASSERT_NE(second, nullptr);
  second->setCurrentTime(200);
  // Checked without deleteDeferred(): the page drops the effect as soon as the fade ends.
  EXPECT_EQ(page.graphicsEffect(), nullptr);
}

TEST(Fade, NothingHappensToAnAreaThatIsNotOnScreen) {
  QWidget hidden;
  hidden.resize(100, 100);
  crossFade(&hidden, 200ms);
  fadeIn(&hidden, 200ms);
  crossFade(nullptr, 200ms);
  EXPECT_EQ(hidden.findChild<QLabel*>(), nullptr);
  EXPECT_EQ(hidden.graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace qp::ui
