#include "platform/os/url_launcher.h"

#include "helpers/await.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace qp::os {
namespace {

struct SchemeCase {
  const char* url;
  bool allowed;
};

class UrlAllowList : public testing::TestWithParam<SchemeCase> {};

TEST_P(UrlAllowList, OpensOnlyWebMailAndPhoneAddresses) {
  const auto& c = GetParam();
  EXPECT_EQ(UrlLauncher::isAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, UrlAllowList,
    testing::Values(SchemeCase{"https://example.com/a", true},
                    SchemeCase{"http://example.com", true}, SchemeCase{"HTTPS://EXAMPLE.COM", true},
                    SchemeCase{"mailto:a@b.c", true}, SchemeCase{"tel:+4912345", true},
                    SchemeCase{"sms:+4912345", true}, SchemeCase{"file:///etc/passwd", false},
                    SchemeCase{"javascript:alert(1)", false},
                    SchemeCase{"ms-settings:privacy", false}, SchemeCase{"quillpost://x", false},
                    SchemeCase{"C:/Windows/system32/cmd.exe", false}, SchemeCase{"", false},
                    // A web address without a host is handed to no browser.
                    SchemeCase{"http:/local", false}, SchemeCase{"https:///etc/passwd", false},
                    SchemeCase{"https:relative", false},
                    SchemeCase{"https://example.com/a%5Cb?q=a%20b", true}));

TEST(FakeUrlLauncher, RefusedSchemesNeverReachTheSystem) {
  FakeUrlLauncher launcher;
  const Future<bool> answer = launcher.launch(QUrl(QStringLiteral("file:///tmp/x")));
  ASSERT_TRUE(answer.isSettled());
  EXPECT_FALSE(answer.result());
  EXPECT_TRUE(launcher.launched.isEmpty());
}

// The host's URL-opening plug-in as the launcher sees it: what it was asked, and its answer.
struct ChannelAnswer {
  const char* name;
  QByteArray reply;       // the plug-in's bytes
  bool fails = false;     // the call itself fails
  bool opened = false;    // what the launcher answers
};

class ChannelUrlLauncherAnswers : public testing::TestWithParam<ChannelAnswer> {};

TEST_P(ChannelUrlLauncherAnswers, OpenedOnlyForATrueResult) {
  const ChannelAnswer& c = GetParam();
  QStringList channels;
  QList<QByteArray> messages;
  ChannelUrlLauncher launcher([&](const QString& channel, const QByteArray& message) {
    channels.append(channel);
    messages.append(message);
    if (c.fails) return failed<QByteArray>(std::make_exception_ptr(std::runtime_error("gone")));
    return ready(c.reply);
  });

  EXPECT_EQ(test::await(launcher.launch(QUrl(QStringLiteral("https://example.com/a b?q=1")))),
            c.opened);

  ASSERT_EQ(channels, QStringList{QStringLiteral("quillpost/url_launcher")});
  const QJsonObject call = QJsonDocument::fromJson(messages.value(0)).object();
  EXPECT_EQ(call.value(u"method").toString(), u"launch");
  EXPECT_EQ(call.value(u"args").toObject().value(u"url").toString(),
            u"https://example.com/a%20b?q=1");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ChannelUrlLauncherAnswers,
    testing::Values(ChannelAnswer{"Opened", R"({"result":true})", false, true},
                    ChannelAnswer{"Refused", R"({"result":false})", false, false},
                    ChannelAnswer{"Error", R"({"error":{"code":"x","message":"y"}})", false, false},
                    ChannelAnswer{"NotImplemented", "", false, false},
                    ChannelAnswer{"NotABool", R"({"result":"true"})", false, false},
                    ChannelAnswer{"NoJson", "true", false, false},
                    ChannelAnswer{"CallFails", "", true, false}),
    [](const testing::TestParamInfo<ChannelAnswer>& info) { return std::string(info.param.name); });

TEST(ChannelUrlLauncher, RefusedSchemesNeverReachThePlugin) {
  int calls = 0;
  ChannelUrlLauncher launcher([&](const QString&, const QByteArray&) {
    ++calls;
    return ready(QByteArray(R"({"result":true})"));
  });
  EXPECT_FALSE(test::await(launcher.launch(QUrl(QStringLiteral("file:///C:/Windows/x.exe")))));
  EXPECT_FALSE(test::await(launcher.launch(QUrl(QStringLiteral("\\\\server\\share\\x.exe")))));
  EXPECT_EQ(calls, 0);
}

TEST(ChannelUrlLauncher, ACallThatThrowsIsNotOpened) {
  ChannelUrlLauncher launcher(
      [](const QString&, const QByteArray&) -> Future<QByteArray> { throw std::runtime_error("x"); });
  EXPECT_FALSE(test::await(launcher.launch(QUrl(QStringLiteral("https://example.com")))));
}

}  // namespace
}  // namespace qp::os
