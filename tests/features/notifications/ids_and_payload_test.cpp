/*
 * Checks the two pure functions behind notifications: one folds a message id into a non-negative
 * int, the other turns raw push bytes into new mail, read mail or nothing. They meet where a
 * pushed message has no usable number of its own and gets the one computed from its id.
 */
#include "features/notifications/notification_ids.h"
#include "features/notifications/push_payload.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

TEST(NotificationIdFor, ReadsHexDigitsAndHashesEverythingElse) {
  // Up to eight leading hex digits are read as a number and masked to 31 bits: 0x9f2504e0 becomes
  // 0x1f2504e0. Other ids are hashed as h * 31 + code unit, so "msg_1" gives 104191731, which the
  // mask leaves alone.
  const struct {
    QString id;
    int expected;
  } cases[] = {
      {u"abc"_s, 2748},
      {u"ABC"_s, 2748},
      {u"ffffffff"_s, 2147483647},  // the top bit is dropped
      {u""_s, 0},
      {u"g"_s, 103},  // one code unit that is no digit: its hash is itself
      {u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s, 0x3f2504e0},
      {u"9f2504e0-4f89-11d3-9a0c-0305e82c3301"_s, 0x1f2504e0},
      {u"ab-cd-ef-12-34"_s, 0x2bcdef12},  // dashes go before the first eight
      {u" +1a"_s, 0x1a},                  // a blank and one plus sign are accepted
      {u"msg_1"_s, int(((((109LL * 31 + 115) * 31 + 103) * 31 + 95) * 31 + 49) & 0x7FFFFFFF)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(notificationIdFor(c.id), c.expected) << c.id.toStdString();
}

TEST(NotificationIdFor, LongIdsWrapAndStayPositive) {
  // 900 characters starting with a non-digit, so the hash outgrows an int many times over. The
  // result must still be non-negative and repeatable, since a withdrawal has to hit the number
  // used for showing.
  const QString id = u"message-with-a-rather-long-id-that-is-no-hex-"_s.repeated(20);
  const int nid = notificationIdFor(id);
  EXPECT_GE(nid, 0);
  EXPECT_EQ(nid, notificationIdFor(id));
}

TEST(ParsePushPayload, AnswersNothingForAnythingButAKnownVersionOneObject) {
  // The second entry would be a valid mail_read but for the byte 0xC3, which needs a continuation
  // byte and gets "(". The later ones are valid JSON with a wrong shape, version or type.
  const QByteArray cases[] = {
      "\xff\xfe{}",
      "{\"v\":1,\"type\":\"mail_read\",\"nids\":[1],\"x\":\"\xc3(\"}",  // no UTF-8
      "not json",
      "[1,2]",
      R"({"v":2,"type":"mail_read","nids":[1]})",
      R"({"v":"1","type":"mail_read","nids":[1]})",
      R"({"type":"mail_read","nids":[1]})",
      R"({"v":1,"nids":[1]})",
      R"({"v":1,"type":"mail_deleted","nids":[1]})",
      R"({"v":1,"type":"new_mail","messages":{}})",
      R"({"v":1,"type":"mail_read"})",
  };
  for (const QByteArray& bytes : cases)
    EXPECT_EQ(parsePushPayload(bytes), std::nullopt) << bytes.toStdString();
}

TEST(ParsePushPayload, ReadsNewMailSkippingUnusableEntries) {
  // An entry needs its id and account, so "m3" and the bare string are dropped. A wrongly typed
  // optional field costs only itself: `from` 7 reads as empty, and nid "9" gives way to the
  // computed number.
  const auto payload = parsePushPayload(R"({"v":1,"type":"new_mail","count":1,"more":true,
      "messages":[{"id":"abc","accountId":"acc_1","from":"Ada","subject":"Hi"},
                  {"id":"m2","accountId":"acc_1","nid":42,"from":7},
                  {"id":"m3"},
                  "m4",
                  {"id":"m5","accountId":"acc_2","nid":"9"}]})");
  ASSERT_TRUE(payload);
  const auto& push = std::get<NewMailPush>(*payload);
  EXPECT_EQ(push.mails, (QList<PushMail>{
                            {u"abc"_s, 2748, u"acc_1"_s, u"Ada"_s, u"Hi"_s},
                            {u"m2"_s, 42, u"acc_1"_s, {}, {}},
                            {u"m5"_s, notificationIdFor(u"m5"_s), u"acc_2"_s, {}, {}},
                        }));
  EXPECT_EQ(push.count, 3);  // a count below the mails is raised to them
}

TEST(ParsePushPayload, TakesAUsableCountAndOnlyIntegerNids) {
  // The version may be written 1.0, as it is still the number one. A count of 5 with one message
  // stands, because the push may list fewer mails than it counts.
  auto payload = parsePushPayload(
      R"({"v":1.0,"type":"new_mail","count":5,"messages":[{"id":"a","accountId":"b"}]})");
  ASSERT_TRUE(payload);
  EXPECT_EQ(std::get<NewMailPush>(*payload).count, 5);
  payload = parsePushPayload(R"({"v":1,"type":"new_mail","count":"5","messages":[]})");
  ASSERT_TRUE(payload);
  EXPECT_EQ(std::get<NewMailPush>(*payload), (NewMailPush{0, {}}));

  // Unusable elements are skipped one by one and the order of the rest is kept, so 3 and 7 remain.
  payload = parsePushPayload(R"({"v":1,"type":"mail_read","nids":[3,"4",5.5,null,7]})");
  ASSERT_TRUE(payload);
  EXPECT_EQ(std::get<MailReadPush>(*payload).nids, (QList<int>{3, 7}));
}

}  // namespace
}  // namespace qp
