#include "features/mailbox/pickers.h"

#include "core/providers/tags_controller.h"
#include "helpers/screenshot.h"
#include "mailbox_fixture.h"
#include "platform/ui/overlays.h"

#include <QCheckBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

TEST(SnoozePresets, LaterTomorrowWeekendAndNextWeekByTheLocalClock) {
  using Presets = QList<std::pair<QString, QDateTime>>;
  const auto at = [](int y, int mo, int d, int h) {
    return QDateTime(QDate(y, mo, d), QTime(h, 0));
  };
  // 2026-03-02 is a Monday.
  EXPECT_EQ(snoozePresets(QDateTime(QDate(2026, 3, 2), QTime(10, 20))),
            (Presets{{u"Later today"_s, at(2026, 3, 2, 18)},
                     {u"Tomorrow"_s, at(2026, 3, 3, 8)},
                     {u"This weekend"_s, at(2026, 3, 7, 9)},
                     {u"Next week"_s, at(2026, 3, 9, 8)}}));
  EXPECT_EQ(snoozePresets(QDateTime(QDate(2026, 3, 5), QTime(16, 5))),  // Thursday
            (Presets{{u"Later today"_s, at(2026, 3, 5, 19)},
                     {u"Tomorrow"_s, at(2026, 3, 6, 8)},
                     {u"This weekend"_s, at(2026, 3, 7, 9)},
                     {u"Next week"_s, at(2026, 3, 9, 8)}}));
  EXPECT_EQ(snoozePresets(QDateTime(QDate(2026, 3, 6), QTime(22, 30))),  // Friday night
            (Presets{{u"Later tonight"_s, at(2026, 3, 7, 1)},
                     {u"Tomorrow"_s, at(2026, 3, 7, 8)},
                     {u"Next week"_s, at(2026, 3, 9, 8)}}));
}

class DefaultPickers : public MailboxFixture {};

TEST_F(DefaultPickers, SnoozePickerAnswersTheChosenPresetInUtcOrNone) {
  makeScope();
  const QDateTime monday(QDate(2026, 3, 2), QTime(10, 0));
  auto choosing = showSnoozePicker(window.get(), monday);
  auto dialogs = ui::openOverlays(window.get());
  ASSERT_EQ(dialogs.size(), 1u);
  writeScreenshot(window.get(), u"snooze-picker"_s);
  dialogs[0].close(1);  // Tomorrow
  EXPECT_EQ(await(choosing), Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 3), QTime(8, 0))));
  auto dismissed = showSnoozePicker(window.get(), monday);
  ui::openOverlays(window.get())[0].close(ui::kDismissed);
  EXPECT_EQ(await(dismissed), std::nullopt);
}

TEST_F(DefaultPickers, TagPickerShowsCheckedAndMixedAndAnswersTheChoiceOnApply) {
  server.store().tags = Json::array({tagJson(u"t1"_s, u"Work"_s, 0), tagJson(u"t2"_s, u"Home"_s, 1),
                                     tagJson(u"t3"_s, u"Travel"_s, 2)});
  startSignedIn();
  loaded(tagsProvider);
  auto choosing = showBulkTagPicker(window.get(), scope(), {u"t1"_s}, {u"t2"_s});
  auto dialogs = ui::openOverlays(window.get());
  ASSERT_EQ(dialogs.size(), 1u);
  const auto boxes = dialogs[0].panel()->findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 3);
  EXPECT_EQ(boxes[0]->checkState(), Qt::Checked);
  EXPECT_EQ(boxes[1]->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(boxes[2]->checkState(), Qt::Unchecked);
  boxes[2]->click();  // Travel checked
  EXPECT_EQ(boxes[2]->checkState(), Qt::Checked);
  writeScreenshot(window.get(), u"tag-picker"_s);
  dialogs[0].close(1);  // Apply
  EXPECT_EQ(await(choosing), (TagPickerResult{.checked = {u"t1"_s, u"t3"_s}, .mixed = {u"t2"_s}}));

  auto cancelled = showBulkTagPicker(window.get(), scope());
  ui::openOverlays(window.get())[0].close(0);
  EXPECT_EQ(await(cancelled), std::nullopt);
}

}  // namespace
}  // namespace qp::test
