#include "api_fixture.h"

#include "sample_data.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Everything the development server offers must read back through the client.
TEST(DevelopmentServerData, ReadsBackThroughTheClient) {
  FakeServer server;
  devserver::fillSampleData(server.store(), u"demo"_s, u"demo"_s);
  ASSERT_TRUE(server.start());
  auto network = std::make_shared<QNetworkAccessManager>();
  HttpQuillpostApi anonymous(network, server.serverUrl(), std::nullopt);
  const AuthResult auth =
      await(anonymous.login(u"demo"_s, u"demo"_s, u"desk"_s, DevicePlatform::windows));
  HttpQuillpostApi api(network, server.serverUrl(), auth.token);

  EXPECT_EQ(await(api.listAccounts()).size(), 3);
  EXPECT_EQ(await(api.listTags()).size(), 3);
  EXPECT_FALSE(await(api.listRules()).isEmpty());
  EXPECT_EQ(await(api.listSessions()).size(), 2);
  const auto outbox = await(api.listOutbox());
  EXPECT_TRUE(std::any_of(outbox.begin(), outbox.end(),
                          [](const OutboxItem& i) { return i.status == OutboxStatus::failed; }));
  await(api.getCounts());
  int total = 0;
  for (const MailView view : enumValues<MailView>()) {
    SCOPED_TRACE(enumName(view));
    MessageQuery query;
    query.view = view;
    const auto page = await(api.listMessages(query, 500));
    EXPECT_FALSE(page.items.isEmpty());
    total += view == MailView::all ? int(page.items.size()) : 0;
    for (const MessageSummary& m : page.items) {
      if (m.id.endsWith(u'7')) await(api.getMessage(m.id));
    }
  }
  EXPECT_GE(total, 200);
  const Download raw = await(api.downloadRaw(u"msg_8"_s));
  EXPECT_TRUE(raw.bytes.startsWith("Subject: "));
  EXPECT_EQ(await(api.downloadAttachment(u"msg_8"_s, u"att_1"_s)).filename, u"notes.txt");
}

}  // namespace
}  // namespace qp::test
