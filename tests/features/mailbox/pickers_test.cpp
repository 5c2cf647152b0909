/*
 * Drives the snooze and tag pickers as a user would and checks what reaches the server. Each test
 * starts an action, which stays pending while its picker is open, clicks in the topmost overlay,
 * and only then awaits the action. Awaiting earlier would wait for a choice nobody has made.
 */
#include "features/mailbox/pickers.h"

#include "core/pickers/picker_row.h"
#include "core/providers/tags_controller.h"
#include "mailbox_fixture.h"
#include "platform/ui/overlays.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class DefaultPickers : public MailboxFixture {
 protected:
  // The last open overlay counts as the top one; null when none is open.
  QWidget* top() {
    auto open = ui::openOverlays(window.get());
    return open.empty() ? nullptr : open.back().panel();
  }
  // The row of a picker by its title or its tag.
  PickerRow* row(const QString& titleOrTag) {
    // Spins because the picker may not be on screen yet when the action returns. Rows of snooze
    // times are found by their text, rows of tags by their id in the "qpTagId" property. Null
    // after the wait runs out, so callers check it before clicking.
    PickerRow* found = nullptr;
    spinUntil([&] {
      if (!top()) return false;
      for (PickerRow* r : top()->findChildren<PickerRow*>())
        if ((r->text() == titleOrTag || r->property("qpTagId") == titleOrTag) && r->isVisible())
          found = r;
      return found != nullptr;
    });
    return found;
  }
};

TEST_F(DefaultPickers, SnoozeAsksTheSnoozePickerAndSendsTheChosenTimeInUtc) {
  startWithInbox(1);
  auto snoozing = snoozeMessages(context(), messagesOf(kInbox, {u"m000"_s}), kInbox);
  PickerRow* tomorrow = row(u"Tomorrow"_s);
  ASSERT_NE(tomorrow, nullptr);
  QTest::mouseClick(tomorrow, Qt::LeftButton);
  await(snoozing);
  const auto sent = server.requestsTo("POST", u"/messages/actions"_s);
  ASSERT_EQ(sent.size(), 1);
  // The choice means 8:00 local time tomorrow, but the request carries UTC: in a zone two hours
  // ahead it reads 06:00:00.000Z.
  const QDateTime at8 = QDateTime(QDate::currentDate().addDays(1), QTime(8, 0));
  EXPECT_EQ(QString::fromStdString(sent[0].json()["snoozedUntil"]),
            at8.toUTC().toString(Qt::ISODateWithMs));
}

// Three messages share Work; Travel is on one of them: it starts mixed and stays untouched.
TEST_F(DefaultPickers, TagsOfThreeMessagesSharingOneTagOfTwo) {
  server.store().tags = Json::array({tagJson(u"work"_s, u"Work"_s, 0),
                                     tagJson(u"travel"_s, u"Travel"_s, 1),
                                     tagJson(u"home"_s, u"Home"_s, 2)});
  seedMessages(3, {{"tagIds", Json::array({"work"})}});
  // Changed before signing in, so the list the picker works from already has Travel on m001 alone.
  server.store().messages[1]["tagIds"] = Json::array({"work", "travel"});
  startSignedIn();
  loadedList(kInbox);
  keep(tagsProvider);
  loaded(tagsProvider);
  auto editing =
      editTags(context(), messagesOf(kInbox, {u"m000"_s, u"m001"_s, u"m002"_s}), kInbox);
  PickerRow* travel = row(u"travel"_s);
  ASSERT_NE(travel, nullptr);
  // One of three messages has Travel, hence the partial mark; Work is on three of three and is
  // fully checked.
  EXPECT_EQ(travel->findChild<QCheckBox*>()->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(row(u"work"_s)->findChild<QCheckBox*>()->checkState(), Qt::Checked);
  QTest::mouseClick(row(u"home"_s), Qt::LeftButton);  // Home onto all three
  auto* panel = top()->findChild<TagPickerPanel*>();
  ASSERT_NE(panel, nullptr);
  // The click on Home only changes the panel; Apply ends the picker and lets the pending action go
  // on.
  QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
  await(editing);
  // Home added to all, Work kept, Travel left as it is: one request.
  EXPECT_EQ(sentActions(), (QList<std::pair<QString, QStringList>>{
                               {u"addTags"_s, {u"m000"_s, u"m001"_s, u"m002"_s}}}));
  EXPECT_EQ(server.requestsTo("POST", u"/messages/actions"_s).last().json()["tagIds"],
            Json::array({"home"}));
  // The store shows the effect on the mixed message: Travel is still there and Home is added at
  // the end.
  EXPECT_EQ(server.store().messages[1]["tagIds"], Json::array({"work", "travel", "home"}));
}

}  // namespace
}  // namespace qp::test
