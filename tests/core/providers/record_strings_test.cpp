// Records of a loaded list keep one copy of what repeats between messages, and the pool that
// makes them so lets go of what no record holds.

#include "core/providers/message_list_placement.h"
#include "core/providers/message_rows.h"

#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::StringLiterals;

// Each field parsed on its own, as the server's pages give it: equal text, separate copies.
MessageSummary parsed(int i) {
  MessageSummary m;
  m.id = u"msg_"_s + QString::number(i);
  m.accountId = QString::fromUtf8("acc_work");
  m.subject = u"Planning, part "_s + QString::number(i);
  m.from = Address{QString::fromUtf8("Grace Hopper"), QString::fromUtf8("grace@example.org")};
  m.to = {Address{std::nullopt, QString::fromUtf8("ada@example.org")}};
  m.cc = {Address{QString::fromUtf8("Alan"), QString::fromUtf8("alan@example.org")}};
  m.tagIds = {QString::fromUtf8("tag_work"), QString::fromUtf8("tag_q1")};
  m.location = Location::inbox;
  return m;
}

TEST(RecordStrings, RowsOfSeparatePagesShareWhatRepeats) {
  const MessageRows first = QList<MessageSummary>{parsed(1)};
  const MessageRows second = appendMessages(first, {parsed(2)}, [](const QString&) {
    return false;
  });
  ASSERT_EQ(second.size(), 2);
  const MessageSummary& a = second[0];
  const MessageSummary& b = second[1];
  EXPECT_EQ(a.accountId.constData(), b.accountId.constData());
  EXPECT_TRUE(a.tagIds.isSharedWith(b.tagIds));
  EXPECT_EQ(a.from->name->constData(), b.from->name->constData());
  EXPECT_EQ(a.from->email.constData(), b.from->email.constData());
  EXPECT_EQ(a.to[0].email.constData(), b.to[0].email.constData());
  EXPECT_EQ(a.cc[0].name->constData(), b.cc[0].name->constData());
  // What is the message's own stays its own, and the values are unchanged.
  EXPECT_NE(a.subject, b.subject);
  EXPECT_EQ(b, parsed(2));
}

TEST(RecordStrings, AChangedRecordSharesTooAndKeepsItsChange) {
  const MessageRows rows = QList<MessageSummary>{parsed(1), parsed(2)};
  const QStringList tags{QString::fromUtf8("tag_work"), QString::fromUtf8("tag_q1")};
  const MessageRows edited = editMessages(rows, [&](const MessageSummary& m) {
    return m.id == u"msg_2" ? std::optional(m.copyWith({.isRead = true, .tagIds = tags}))
                            : std::nullopt;
  });
  EXPECT_TRUE(edited[1].isRead);
  EXPECT_TRUE(edited[1].tagIds.isSharedWith(edited[0].tagIds));
}

TEST(RecordStrings, ThePoolLetsGoOfWhatNoRecordHolds) {
  RecordStringPool pool;
  {
    for (int i = 0; i < 5000; ++i) {
      QString text = u"sender.%1@example.org"_s.arg(i);
      pool.share(text);
    }
  }
  // Nobody holds those any more: growing past them drops them instead of keeping them all.
  QString kept = u"kept@example.org"_s;
  pool.share(kept);
  QList<QString> alive;
  for (int i = 0; i < 3000; ++i) {
    QString text = u"other.%1@example.org"_s.arg(i);
    pool.share(text);
    alive << text;
  }
  EXPECT_LT(pool.size(), 5000 + 3000);
  // What records still hold is still shared.
  QString again = u"other.42@example.org"_s;
  pool.share(again);
  EXPECT_EQ(again.constData(), alive[42].constData());
  QString keptAgain = u"kept@example.org"_s;
  pool.share(keptAgain);
  EXPECT_EQ(keptAgain.constData(), kept.constData());
}

}  // namespace
}  // namespace qp::test
