// "Load images" gets the body with its images' sources back, and the development server serves
// the sample mail's images itself, so that the client really draws them: the chart and the
// images of the real mails of the corpus in its inbox.

#include "api_fixture.h"
#include "sample_data.h"

#include <QFile>
#include <QImage>
#include <QNetworkReply>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

const QString kCorpus = QStringLiteral(QP_FIXTURES_DIR "/mail");

// Under each of the server's addresses: at its root and under a sub-path.
class DevServerImages : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    devserver::fillSampleData(server.store(), u"demo"_s, u"demo"_s, server.serverUrl(),
                              kCorpus);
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

QByteArray corpusFile(const QString& name) {
  QFile file(kCorpus + u'/' + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

// A newsletter, a receipt and a notification of the corpus, each with its licence, and the
// images of those that have any held back and then served as large as the mail asked.
TEST_P(DevServerImages, TheInboxHoldsRealMailWithItsLicenceAndItsImages) {
  const struct {
    const char* subject;
    const char* licence;
    QList<QSize> images;
  } expected[] = {{"This week: the newsletter template", "LICENSE-foundation-emails.md",
                   {QSize(500, 200)}},
                  {"Your receipt", "LICENSE-mailgen", {}},
                  {"Reset your password", "LICENSE-foundation-emails.md", {QSize(250, 250)}}};
  QHash<QString, MessageSummary> inbox;
  const auto page = await(api->listMessages({.view = MailView::inbox}, 500));
  for (const MessageSummary& m : page.items) inbox.insert(m.subject, m);
  for (const auto& mail : expected) {
    SCOPED_TRACE(mail.subject);
    ASSERT_TRUE(inbox.contains(QString::fromUtf8(mail.subject)));
    const MessageDetail held = await(api->getMessage(inbox[QString::fromUtf8(mail.subject)].id));
    ASSERT_TRUE(held.bodyHtml);
    EXPECT_GT(held.bodyHtml->size(), 10'000) << "the mail as it came";
    EXPECT_FALSE(held.bodyHtml->contains(u"placehold.it"_s));
    EXPECT_EQ(held.remoteImagesBlocked, !mail.images.isEmpty());
    ASSERT_EQ(held.attachments.size(), 1);
    EXPECT_EQ(held.attachments[0].filename, QString::fromLatin1(mail.licence));
    const Download licence = await(api->downloadAttachment(held.summary.id, held.attachments[0].id));
    EXPECT_EQ(licence.bytes, corpusFile(QString::fromLatin1(mail.licence)));

    const MessageDetail loaded = await(api->getMessage(held.summary.id, true));
    static const QRegularExpression source(uR"re(<img src="([^"]+)")re"_s);
    QList<QSize> sizes;
    for (auto it = source.globalMatch(*loaded.bodyHtml); it.hasNext();) {
      const QString address = it.next().captured(1);
      EXPECT_TRUE(address.startsWith(server.serverUrl().toString() + u"/sample/mail/"))
          << address.toStdString();
      const auto reply = fetch(QUrl(address));
      EXPECT_EQ(reply->error(), QNetworkReply::NoError) << address.toStdString();
      sizes.append(QImage::fromData(reply->readAll(), "PNG").size());
    }
    EXPECT_EQ(sizes, mail.images);
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, DevServerImages, ::testing::Values("", "/mail"),
                         [](const auto& info) {
                           return std::string(*info.param ? "SubPath" : "Root");
                         });

}  // namespace
}  // namespace qp::test
