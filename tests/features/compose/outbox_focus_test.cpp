#include "outbox_fixture.h"

#include "platform/ui/messenger.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

struct DontSend {
  const char* name;
  const char* pressed;  // the row whose "Don’t send" the keyboard presses
  const char* answer;   // the dialog's button
  const char* heir;     // the row whose "Don’t send" has the focus afterwards
};

class OutboxFocus : public OutboxFixture, public testing::WithParamInterface<DontSend> {
 protected:
  void SetUp() override {
    OutboxFixture::SetUp();
    start(0);
  }
};

// With a failure banner above the page, as the application shows one: a row that leaves hands
// its focus to the neighbouring row, not to the banner's button or Back.
TEST_P(OutboxFocus, ARowThatLeavesHandsItsFocusToItsNeighbour) {
  const DontSend& c = GetParam();
  for (const char* id : {"o1", "o2", "o3"})
    seedOutbox(QString::fromLatin1(id), "scheduled", u"Plans "_s + QString::fromLatin1(id));
  messenger->showBanner({.text = u"A message could not be sent"_s,
                         .actions = {{u"Dismiss"_s, [] {}}}});
  ASSERT_NE(openOutbox(), nullptr);
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QPushButton* pressed = tile(QString::fromLatin1(c.pressed))->button(u"Don’t send"_s);
  pressed->setFocus(Qt::TabFocusReason);
  QTest::keyClick(pressed, Qt::Key_Space);
  ASSERT_TRUE(spinUntil([&] { return overlayOpen(); }));
  pressInOverlay(QString::fromUtf8(c.answer));
  ASSERT_TRUE(spinUntil([&] { return !overlayOpen(); }));
  ASSERT_TRUE(network->settle());
  const bool kept = std::string(c.answer) == "Keep";
  ASSERT_TRUE(spinUntil([&] {
    return kept ? !tile(QString::fromLatin1(c.pressed))->isBusy()
                : tile(QString::fromLatin1(c.pressed)) == nullptr;
  }));
  QCoreApplication::processEvents();
  QWidget* heir = tile(QString::fromLatin1(c.heir))->button(u"Don’t send"_s);
  QWidget* focused = QApplication::focusWidget();
  EXPECT_EQ(focused, heir) << (focused ? focused->objectName().toStdString() + " " +
                                             focused->metaObject()->className()
                                       : std::string("nothing"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OutboxFocus,
    testing::Values(DontSend{"middleGoesToTheNext", "o2", "Don’t send", "o3"},
                    DontSend{"lastGoesToTheOneBefore", "o3", "Don’t send", "o2"},
                    DontSend{"keptStaysOnItsRow", "o2", "Keep", "o2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
