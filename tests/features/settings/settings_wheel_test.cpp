// Ordinary scrolling over the settings pages: a control under the pointer takes the wheel only
// once it has the keyboard focus; otherwise the page scrolls and nothing changes or is saved.
#include "settings_fixture.h"

#include "helpers/wheel.h"
#include "platform/ui/wheel_guard.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

struct WheelCase {
  const char* name;
  const char* location;
  const char* control;
};

void PrintTo(const WheelCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsWheelTest : public SettingsFixture {
 public:
  void SetUp() override {
    SettingsFixture::SetUp();
    ui::WheelGuard::install();  // as the application's theme does
    server.store().accounts.push_back(accountJson(u"a1"_s, 0, u"Work"_s));
    server.store().accounts.push_back(accountJson(u"a2"_s, 1, u"Home"_s));
  }
  // A window short enough that every page scrolls, with the control in view and room to
  // scroll on below it.
  QWidget* startAt(const WheelCase& c) {
    window->resize(720, 420);
    start(QString::fromLatin1(c.location));
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* control = child(QString::fromLatin1(c.control));
    if (!control) return nullptr;
    scroll_ = scrollAreaOf(control);
    EXPECT_NE(scroll_, nullptr);
    if (!scroll_) return nullptr;
    scroll_->verticalScrollBar()->setValue(0);
    scroll_->ensureWidgetVisible(control, 0, 0);
    QCoreApplication::processEvents();
    return control;
  }
  static QScrollArea* scrollAreaOf(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
  }
  static int valueOf(QWidget* control) {
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) return slider->value();
    if (auto* box = qobject_cast<QComboBox*>(control)) return box->currentIndex();
    ADD_FAILURE() << "no value control: " << control->objectName().toStdString();
    return -1;
  }
  int scrolled() const { return scroll_->verticalScrollBar()->value(); }
  qsizetype saves() const { return server.requestsTo("PATCH", u"/settings"_s).size(); }

  QScrollArea* scroll_ = nullptr;
};

class SettingsWheelOverControl : public SettingsWheelTest,
                                 public ::testing::WithParamInterface<WheelCase> {};

TEST_P(SettingsWheelOverControl, AWheelOverAnUnfocusedControlScrollsThePageAndChangesNothing) {
  const WheelCase& c = GetParam();
  QWidget* control = startAt(c);
  ASSERT_NE(control, nullptr);
  ASSERT_LT(scrolled(), scroll_->verticalScrollBar()->maximum()) << "no room to scroll on";
  ASSERT_NE(QApplication::focusWidget(), control);
  const int value = valueOf(control);
  const int top = scrolled();
  const qsizetype before = saves();

  turnWheel(control, 1);
  advance(1000);  // past any settling of a changed value
  settle();
  EXPECT_EQ(valueOf(control), value);
  EXPECT_GT(scrolled(), top) << "the page did not scroll";
  EXPECT_NE(QApplication::focusWidget(), control) << "the wheel took the focus";
  EXPECT_EQ(saves(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, SettingsWheelOverControl,
    ::testing::Values(WheelCase{"UndoSendSlider", "/settings", "undoSendSlider"},
                      WheelCase{"SendFromDropDown", "/settings", "defaultAccountBox"},
                      WheelCase{"SwipeRightDropDown", "/settings", "swipeRightBox"},
                      WheelCase{"SwipeLeftDropDown", "/settings", "swipeLeftBox"},
                      WheelCase{"RuleAccountDropDown", "/settings/rules/edit", "ruleAccountBox"},
                      WheelCase{"RuleFieldDropDown", "/settings/rules/edit", "conditionField"},
                      WheelCase{"RuleOpDropDown", "/settings/rules/edit", "conditionOp"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the keyboard focus, the wheel is the control's: "Send new mail from" moves on and saves.
TEST_F(SettingsWheelTest, AFocusedDropDownTakesTheWheel) {
  QWidget* control = startAt({"SendFromDropDown", "/settings", "defaultAccountBox"});
  ASSERT_NE(control, nullptr);
  control->setFocus(Qt::TabFocusReason);
  const int top = scrolled();
  turnWheel(control, 1);
  settle();
  EXPECT_EQ(valueOf(control), 1);
  EXPECT_EQ(scrolled(), top);
  EXPECT_EQ(server.store().settings["defaultAccountId"], Json("a1"));
}

}  // namespace
}  // namespace qp::test
