// "Load images" gets the body with its images' sources back, and the development server serves
// the sample mail's images itself, so that the client really draws them.

#include "api_fixture.h"
#include "sample_data.h"

#include <QImage>
#include <QNetworkReply>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Under each of the server's addresses: at its root and under a sub-path.
class DevServerImages : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    devserver::fillSampleData(server.store(), u"demo"_s, u"demo"_s, server.serverUrl());
    HttpQuillpostApi anonymous(network, server.serverUrl(), std::nullopt);
    const AuthResult auth =
        await(anonymous.login(u"demo"_s, u"demo"_s, u"desk"_s, DevicePlatform::windows));
    api = std::make_shared<HttpQuillpostApi>(network, server.serverUrl(), auth.token);
  }

  QString withHeldImages() {
    for (const auto& m : server.store().messages)
      if (m["remoteImagesBlocked"] == true) return QString::fromStdString(m["id"]);
    ADD_FAILURE() << "no sample message holds images back";
    return {};
  }

  // The answer to a GET without a token.
  std::unique_ptr<QNetworkReply> fetch(const QUrl& url) {
    std::unique_ptr<QNetworkReply> reply(network->get(QNetworkRequest(url)));
    EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    return reply;
  }

  FakeServer server{nullptr, QString::fromLatin1(GetParam())};
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
  std::shared_ptr<HttpQuillpostApi> api;
};

TEST_P(DevServerImages, LoadingImagesGivesTheirSourcesWhichTheServerServes) {
  const QString id = withHeldImages();
  const MessageDetail held = await(api->getMessage(id));
  EXPECT_TRUE(held.remoteImagesBlocked);
  ASSERT_TRUE(held.bodyHtml);
  EXPECT_TRUE(held.bodyHtml->contains(u"data-zn-blocked-src="));

  const MessageDetail loaded = await(api->getMessage(id, true));
  EXPECT_FALSE(loaded.remoteImagesBlocked);
  ASSERT_TRUE(loaded.bodyHtml);
  EXPECT_FALSE(loaded.bodyHtml->contains(u"data-zn-blocked-src"));
  static const QRegularExpression source(uR"re(<img src="([^"]+)")re"_s);
  const QString address = source.match(*loaded.bodyHtml).captured(1);
  EXPECT_EQ(address, server.serverUrl().toString() + u"/sample/chart.png");

  const auto reply = fetch(QUrl(address));
  EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
  EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"image/png");
  const QImage chart = QImage::fromData(reply->readAll(), "PNG");
  EXPECT_EQ(chart.size(), QSize(240, 120));

  // Loading them once holds nothing back for good: the next plain read still does.
  EXPECT_TRUE(await(api->getMessage(id)).remoteImagesBlocked);
  EXPECT_EQ(fetch(QUrl(server.serverUrl().toString() + u"/sample/nothing.png"))->error(),
            QNetworkReply::ContentNotFoundError);
}

INSTANTIATE_TEST_SUITE_P(Addresses, DevServerImages, ::testing::Values("", "/mail"),
                         [](const auto& info) {
                           return std::string(*info.param ? "SubPath" : "Root");
                         });

}  // namespace
}  // namespace qp::test
