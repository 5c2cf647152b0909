// Marking an opened message read, without a view: which loaded lists keep showing it, what is
// sent, and what a failed call leaves behind.

#include "core/providers/kept_message.h"
#include "core/providers/local_state.h"
#include "message_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

const MessageQuery kInboxList{.view = MailView::inbox};  // the unified inbox
const MessageQuery kUnread{.view = MailView::unread};
const MessageQuery kFlagged{.view = MailView::flagged};
const MessageQuery kDrafts{.view = MailView::drafts};

class OpenedRead : public MessageFixture {
 protected:
  // m000 (with `overrides`) and m001, both unread in the inbox unless overridden; `lists` loaded
  // and m000 selected unless told otherwise.
  void begin(const Json& overrides, const QList<MessageQuery>& lists, bool select = true) {
    server.store().messages.push_back(messageAt(u"m000"_s, 0, overrides));
    server.store().messages.push_back(messageAt(u"m001"_s, 1));
    startSignedIn();
    keep(keptMessageProvider);
    for (const MessageQuery& q : lists) loadedList(q);
    if (select) scope().notifier(selectedMessageIdProvider)->select(u"m000"_s);
  }
  MessageSummary summaryOf(const QString& id) {
    return MessageSummary::fromJson(summary(stored(id)));
  }
  QSet<MessageQuery> keptIn(const QString& id) {
    const KeptMessagePtr kept = scope().read(keptMessageProvider);
    return kept && kept->message.id == id ? kept->queries : QSet<MessageQuery>{};
  }
  QStringList visible(const MessageQuery& query) { return idsOf(visibleMessages(scope(), query)); }
};

// Which lists keep the opened message once it is read, and whether anything is sent.
struct KeepCase {
  const char* name;
  Json overrides;
  QList<MessageQuery> lists;
  bool selected;
  QSet<MessageQuery> kept;
  bool sent;
};

void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenedReadKeeps : public OpenedRead, public testing::WithParamInterface<KeepCase> {};

TEST_P(OpenedReadKeeps, InTheLoadedListsItLeaves) {
  const KeepCase& c = GetParam();
  begin(c.overrides, c.lists, c.selected);
  await(markOpenedRead(scope(), u"m000"_s, {summaryOf(u"m000"_s)}));
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(keptIn(u"m000"_s), c.kept);
  using Sent = QList<std::pair<QString, QStringList>>;
  EXPECT_EQ(sentActions(), (c.sent ? Sent{{u"markRead"_s, {u"m000"_s}}} : Sent{}));
  // A kept message shows at its place, read, in the list it left.
  if (c.kept.contains(kUnread)) {
    EXPECT_EQ(shown(kUnread), QStringList{u"m001"_s});
    EXPECT_EQ(visible(kUnread), (QStringList{u"m000"_s, u"m001"_s}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenedReadKeeps,
    testing::Values(
        // The inbox still matches the read copy; the list of unread mail keeps it.
        KeepCase{"UnreadListKeepsIt", Json::object(), {kInboxList, kUnread}, true, {kUnread}, true},
        KeepCase{"NoUnreadListNothingKept", Json::object(), {kInboxList}, true, {}, true},
        KeepCase{"FlaggedListStillMatches",
                 {{"isFlagged", true}},
                 {kFlagged, kUnread},
                 true,
                 {kUnread},
                 true},
        KeepCase{"NotSelectedNothingKept", Json::object(), {kInboxList, kUnread}, false, {}, true},
        KeepCase{
            "AlreadyReadSendsNothing", {{"isRead", true}}, {kInboxList, kUnread}, true, {}, false},
        KeepCase{
            "DraftIsNeverRead", {{"location", "drafts"}}, {kDrafts, kUnread}, true, {}, false}),
    [](const testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

// The members of a conversation are read in one call; only the opened one stays in view.
TEST_F(OpenedRead, OfSeveralReadTogetherOnlyTheOpenedOneStays) {
  begin(Json::object(), {kInboxList, kUnread});
  await(markOpenedRead(scope(), u"m000"_s, {summaryOf(u"m000"_s), summaryOf(u"m001"_s)}));
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(sentActions(),
            (QList<std::pair<QString, QStringList>>{{u"markRead"_s, {u"m000"_s, u"m001"_s}}}));
  EXPECT_EQ(keptIn(u"m000"_s), QSet<MessageQuery>{kUnread});
  EXPECT_EQ(shown(kUnread), QStringList{});
  EXPECT_EQ(visible(kUnread), QStringList{u"m000"_s});
  EXPECT_TRUE(inList(kInboxList, u"m000"_s)->isRead);
  EXPECT_TRUE(inList(kInboxList, u"m001"_s)->isRead);
}

// The message is kept before the read is shown: while the call is out, the list of unread mail
// no longer holds it but still shows it.
TEST_F(OpenedRead, TheReadShowsAtOnceAndAFailedCallPutsItBackUnread) {
  begin(Json::object(), {kInboxList, kUnread});
  server.script("POST", u"/messages/actions"_s,
                FakeAnswer::error(500, u"internal"_s, u"Something broke"_s));
  auto answer = server.hold("POST", u"/messages/actions"_s);
  auto marking = markOpenedRead(scope(), u"m000"_s, {summaryOf(u"m000"_s)});
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  EXPECT_TRUE(inList(kInboxList, u"m000"_s)->isRead);
  EXPECT_EQ(shown(kUnread), QStringList{u"m001"_s});
  EXPECT_EQ(visible(kUnread), (QStringList{u"m000"_s, u"m001"_s}));

  answer->release();
  EXPECT_NO_THROW(await(marking));  // only logged
  ASSERT_TRUE(network->settle());
  EXPECT_FALSE(inList(kInboxList, u"m000"_s)->isRead);
  EXPECT_EQ(shown(kUnread), (QStringList{u"m000"_s, u"m001"_s}));
  EXPECT_FALSE(inList(kUnread, u"m000"_s)->isRead);
  EXPECT_EQ(visible(kUnread), (QStringList{u"m000"_s, u"m001"_s}));
}

}  // namespace
}  // namespace qp::test
