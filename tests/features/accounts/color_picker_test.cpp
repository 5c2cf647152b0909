/*
 * Drives SoftColorPicker and its custom-colour dialog with mouse and key events, then checks the
 * swatches, the texts and the colour handed back. The picker is parented to the fixture's window,
 * which is also where the tests look for the dialog as an overlay. A click on a swatch or a
 * confirmed dialog runs the callback given to the picker, and that stores the colour in `picked`;
 * a selection made with setSelected is checked on the swatches instead. A dialog's answer arrives
 * later, so tests spin the event loop before they look at `picked`.
 */
#include "accounts_fixture.h"

#include "core/theme/colors.h"
#include "features/accounts/account_widgets.h"
#include "core/widgets/color_picker.h"
#include "platform/async/run_later.h"
#include "platform/ui/overlays.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QVariantAnimation>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class ColorPickerTest : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    window->show();
  }
  // Can be called again within a test: the earlier picker is deleted first, so lookups by object
  // name find just one. The window owns the new picker, and the QPointer turns null if the window
  // destroys it. `picked` keeps its value across calls.
  SoftColorPicker* picker(const QColor& selected, LabelsByColor labels = {}) {
    delete picker_;
    picker_ = new SoftColorPicker(selected, [this](const QColor& c) { picked = c; }, 36,
                                  std::move(labels), window.get());
    picker_->resize(600, 120);
    picker_->show();
    return picker_;
  }
  // Tests index this list as palette(), so swatch i must show palette()[i].
  QList<QAbstractButton*> swatches() {
    return picker_->findChild<QWidget*>(u"swatches"_s)->findChildren<QAbstractButton*>();
  }
  QAbstractButton* custom() { return picker_->findChild<QAbstractButton*>(u"customSwatch"_s); }
  // Needs an open overlay, because it takes the first one without checking.
  QPushButton* useButton() {
    for (auto* b : ui::openOverlays(window.get())[0].panel()->findChildren<QPushButton*>())
      if (b->text() == u"Use color") return b;
    return nullptr;
  }

  QPointer<SoftColorPicker> picker_;
  std::optional<QColor> picked;
};

TEST_F(ColorPickerTest, APaletteColourSelectsItsSwatchAnyOtherTheCustomOne) {
  const QColor sky = palette()[0].color;
  picker(sky);
  ASSERT_EQ(swatches().size(), 11);
  EXPECT_TRUE(swatches()[0]->isChecked());
  EXPECT_FALSE(custom()->isChecked());
  EXPECT_EQ(custom()->toolTip(), u"Custom color"_s);
  // 0x123456 is not a palette colour, so the custom swatch takes the check and names it in its
  // tooltip.
  picker(QColor(0x12, 0x34, 0x56));
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(swatches()[i]->isChecked());
  EXPECT_TRUE(custom()->isChecked());
  EXPECT_EQ(custom()->toolTip(), u"Custom color #123456"_s);
  QTest::mouseClick(swatches()[2], Qt::LeftButton);
  // Comparing rgba() ignores how a QColor stores its value, which operator== would take into
  // account.
  EXPECT_EQ(picked->rgba(), palette()[2].color.rgba());
}

TEST_F(ColorPickerTest, ColoursInUseCarryTheirUsers) {
  // Work and Home differ only in the case of their hex digits and must still be grouped under one
  // colour.
  Account work{.id = u"1"_s, .label = u"Work"_s, .color = u"#8AB4F8"_s};
  Account home{.id = u"2"_s, .label = u"Home"_s, .color = u"#8ab4f8"_s};
  Account blank{.id = u"3"_s, .label = u"  "_s, .color = u"#6EDDB9"_s};
  picker(palette()[0].color, accountLabelsByColor({work, home, blank}));
  EXPECT_EQ(swatches()[0]->toolTip(), u"Sky \u00b7 Used by Work and Home"_s);
  EXPECT_EQ(swatches()[0]->accessibleName(), u"Sky, used by Work and Home"_s);
  // The label of two spaces is kept as it is, which makes three spaces after "by".
  EXPECT_EQ(swatches()[1]->toolTip(), u"Mint \u00b7 Used by   "_s);
  EXPECT_EQ(custom()->toolTip(), u"Custom color"_s);
  EXPECT_EQ(picker_->findChild<ui::TextLabel*>(u"usedLine"_s)->text(),
            u"Work and Home use this color too."_s);
  shootBoth(u"color-picker"_s);
}

TEST_F(ColorPickerTest, TheCustomDialogTakesSixDigitsInAnyCase) {
  picker(palette()[0].color);
  QTest::mouseClick(custom(), Qt::LeftButton);
  ASSERT_EQ(ui::openOverlays(window.get()).size(), 1u);
  auto* hex = child<FormField>(u"hexField"_s);
  EXPECT_EQ(hex->text(), u"8AB4F8"_s);
  EXPECT_TRUE(useButton()->isEnabled());
  // Types key by key, so the field checks each intermediate text as it would for a user.
  const auto retype = [&](const QString& text) {
    hex->edit()->clear();
    QTest::keyClicks(hex->edit(), text);
  };
  retype(u"8ab4f"_s);
  EXPECT_EQ(hex->error(), u"Six hex digits, e.g. 8AB4F8"_s);
  EXPECT_FALSE(useButton()->isEnabled());
  // An empty field is no error yet, but there is nothing to use either.
  retype(QString());
  EXPECT_EQ(hex->error(), std::nullopt);
  EXPECT_FALSE(useButton()->isEnabled());
  // Darkness is only advice: the button stays enabled.
  retype(u"000000"_s);
  EXPECT_TRUE(dialogText().contains(u"This color is quite dark."_s));
  EXPECT_TRUE(useButton()->isEnabled());
  shootBoth(u"custom-color-dialog"_s);
  // A leading # and lower case are accepted, and the result equals the palette's 8AB4F8.
  retype(u"#8ab4f8"_s);
  EXPECT_TRUE(dialogText().contains(u"Light, soft colors work best"_s));
  QTest::keyClick(hex->edit(), Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return picked.has_value(); }));
  EXPECT_EQ(picked->rgba(), palette()[0].color.rgba());
}

TEST_F(ColorPickerTest, CancelChoosesNothing) {
  picker(QColor(0x12, 0x34, 0x56));
  QTest::mouseClick(custom(), Qt::LeftButton);
  EXPECT_EQ(child<FormField>(u"hexField"_s)->text(), u"123456"_s);
  answerDialog(0);
  // Draining the queued callbacks first gives a late pick the chance to show up before the check.
  ASSERT_TRUE(spinUntil([] { return pendingRunLater() == 0; }));
  EXPECT_FALSE(picked.has_value());
}

// A pick keeps the swatches and moves the ring to the new one over 150 ms; the custom
// dialog's preview moves to the typed colour the same way.
TEST_F(ColorPickerTest, APickMovesTheRingAndThePreviewOver150Ms) {
  picker(palette()[0].color);
  const QList<QAbstractButton*> before = swatches();
  picker_->setSelected(palette()[3].color);
  // Compares pointers: the selection must change on the same widgets, since rebuilt ones would
  // have no old state to animate from.
  EXPECT_EQ(swatches(), before);
  EXPECT_TRUE(swatches()[3]->isChecked());
  EXPECT_FALSE(swatches()[0]->isChecked());
  // Both ends animate: swatch 0 loses the ring and swatch 3 gains it.
  for (int i : {0, 3}) {
    auto* change = swatches()[i]->findChild<QVariantAnimation*>(u"swatchChange"_s);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->duration(), 150);
    EXPECT_EQ(change->state(), QAbstractAnimation::Running) << i;
  }
  EXPECT_EQ(swatches()[5]->findChild<QVariantAnimation*>(u"swatchChange"_s)->state(),
            QAbstractAnimation::Stopped);  // unchanged swatches stay still

  QTest::mouseClick(custom(), Qt::LeftButton);
  auto* hex = child<FormField>(u"hexField"_s);
  auto* change = ui::openOverlays(window.get())[0].panel()->findChild<QVariantAnimation*>(
      u"previewChange"_s);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->state(), QAbstractAnimation::Stopped);  // the first colour shows at once
  hex->edit()->clear();
  QTest::keyClicks(hex->edit(), u"F5E485"_s);
  EXPECT_EQ(change->duration(), 150);
  EXPECT_EQ(change->state(), QAbstractAnimation::Running);
  // Jumps to the end of the animation, so the pixel below has the final colour without a real
  // wait.
  change->setCurrentTime(150);
  auto* preview = ui::openOverlays(window.get())[0].panel()->findChild<ui::Surface*>(
      u"colorPreview"_s);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->grab().toImage().pixelColor(24, 24).rgb(), QColor(0xF5, 0xE4, 0x85).rgb());
  answerDialog(0);
}

}  // namespace
}  // namespace qp::test
