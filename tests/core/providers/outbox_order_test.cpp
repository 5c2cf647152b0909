/*
 * Checks the display order of outbox items against one sample list that is written down already
 * sorted. One test scrambles the sample, sorts it and compares ids; the other runs the comparison
 * over pairs and triples of the same items. Times are whole days counted from one base instant, so
 * a row shows at once which item is older.
 */
#include "core/providers/outbox_controller.h"

#include <gtest/gtest.h>
#include <QList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Day 0 is midnight UTC on 1 June 2024. The day is widened to 64 bits before the multiplication,
// because from day 25 on the milliseconds no longer fit in 32 bits.
Timestamp at(int day) {
  return Timestamp::fromMSecsSinceEpoch(1717200000000LL + qint64(day) * 86'400'000);
}

OutboxItem item(const char* id, OutboxStatus status, int sendDay, int createdDay,
                std::optional<int> sentDay = std::nullopt) {
  OutboxItem out;
  out.id = QString::fromLatin1(id);
  out.status = status;
  out.sendAt = at(sendDay);
  out.createdAt = at(createdDay);
  if (sentDay) out.sentAt = at(*sentDay);
  return out;
}

QStringList idsOf(const QList<OutboxItem>& items) {
  QStringList ids;
  for (const auto& i : items) ids.append(i.id);
  return ids;
}

// Every kind of item, listed in the expected order.
QList<OutboxItem> expectedOrder() {
  // Send and creation days run against each other, so a sort by the wrong one fails: failed-new is
  // sent on day 1 but created on day 9. The last six fall by the days 8, 6, 5, 3, 3, 2, taken from
  // the sent time, creation time or send time. The two unknown items differ in nothing but the id.
  return {
      item("failed-new", OutboxStatus::failed, 1, 9),
      item("failed-old", OutboxStatus::failed, 9, 1),
      item("sending-early", OutboxStatus::sending, 2, 5),
      item("sending-late", OutboxStatus::sending, 3, 1),
      item("scheduled-early", OutboxStatus::scheduled, 4, 8),
      item("scheduled-late", OutboxStatus::scheduled, 7, 2),
      item("sent-recent", OutboxStatus::sent, 1, 1, 8),
      item("cancelled-mid", OutboxStatus::cancelled, 9, 6),
      item("sent-without-time", OutboxStatus::sent, 5, 9),
      item("unknown-a", OutboxStatus::unknown, 1, 3),
      item("unknown-b", OutboxStatus::unknown, 1, 3),
      item("sent-old", OutboxStatus::sent, 1, 1, 2),
  };
}

TEST(OutboxOrderTest, SortsFailedThenSendingThenScheduledThenTheRestNewestFirst) {
  const QList<OutboxItem> expected = expectedOrder();
  QList<OutboxItem> shuffled = expected;
  // The scrambled list has unknown-b before unknown-a, so a sort that merely keeps ties in place
  // would fail.
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());
  EXPECT_EQ(idsOf(OutboxController::sorted(shuffled)), idsOf(expected));
}

// std::sort needs a strict weak order: irreflexive, asymmetric and transitive over every triple,
// also for sent items next to cancelled or unknown ones.
TEST(OutboxOrderTest, IsAStrictWeakOrder) {
  const QList<OutboxItem> items = expectedOrder();
  auto less = [](const OutboxItem& a, const OutboxItem& b) { return compareOutboxItems(a, b) < 0; };
  for (const auto& a : items) {
    EXPECT_FALSE(less(a, a)) << a.id.toStdString();
    for (const auto& b : items) {
      // For an item paired with itself this also demands exactly zero.
      EXPECT_EQ(compareOutboxItems(a, b), -compareOutboxItems(b, a))
          << a.id.toStdString() << " " << b.id.toStdString();
      for (const auto& c : items) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qp
