// The development server keeps its sessions in a file of its own: a restart keeps the user
// signed in, until that session signs out.

#include "api_fixture.h"
#include "live_server.h"
#include "sample_data.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class DevServerSessions : public ::testing::Test {
 protected:
  // One run of the program: the sample data, and the sessions of the file.
  struct Run {
    explicit Run(const QString& file) {
      devserver::fillSampleData(server.store(), u"demo"_s, u"demo"_s);
      live = std::make_unique<devserver::LiveServer>(server, file);
      EXPECT_TRUE(server.start());
    }
    FakeServer server;
    std::unique_ptr<devserver::LiveServer> live;
  };

  std::unique_ptr<Run> start() { return std::make_unique<Run>(file); }

  std::shared_ptr<HttpQuillpostApi> client(const Run& run, std::optional<QString> token) {
    return std::make_shared<HttpQuillpostApi>(network, run.server.serverUrl(), std::move(token));
  }
  QString signIn(const Run& run, const QString& device) {
    return await(client(run, std::nullopt)->login(u"demo"_s, u"demo"_s, device,
                                                  DevicePlatform::windows))
        .token;
  }
  bool works(const Run& run, const QString& token) {
    try {
      await(client(run, token)->listAccounts());
      return true;
    } catch (const ApiException& e) {
      EXPECT_EQ(e.statusCode(), 401);
      return false;
    }
  }

  QTemporaryDir dir;
  // In a folder that is not there yet.
  QString file = dir.filePath(u"quillpost-devserver/sessions.json"_s);
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
};

TEST_F(DevServerSessions, ASessionOutlivesARestartUntilItSignsOut) {
  QString desk, laptop;
  {
    const auto first = start();
    desk = signIn(*first, u"desk"_s);
    laptop = signIn(*first, u"laptop"_s);
  }
  // The tokens sign in as the user: the file is the owner's alone.
  const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFile::permissions(file) & (others | QFile::ExeOwner), QFile::Permissions());
  EXPECT_TRUE(QFile::permissions(file).testFlags(QFile::ReadOwner | QFile::WriteOwner));

  {
    const auto second = start();
    EXPECT_TRUE(works(*second, desk));
    EXPECT_TRUE(works(*second, laptop));
    QStringList devices;
    const QList<Session> sessions = await(client(*second, desk)->listSessions());
    for (const Session& s : sessions)
      devices.append(s.deviceName + (s.current ? u" (this one)"_s : QString()));
    devices.sort();
    EXPECT_EQ(devices, (QStringList{u"Ada's phone"_s, u"desk (this one)"_s, u"laptop"_s}));
    await(client(*second, desk)->logout());
  }

  const auto third = start();
  EXPECT_FALSE(works(*third, desk));
  EXPECT_TRUE(works(*third, laptop));
  // Devices signed in after the restart are told apart from the ones kept.
  signIn(*third, u"tablet"_s);
  const QString watch = signIn(*third, u"watch"_s);
  QStringList ids;
  const QList<Session> sessions = await(client(*third, watch)->listSessions());
  for (const Session& s : sessions) ids.append(s.id);
  ASSERT_EQ(ids.size(), 4);
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), 4);
}

TEST_F(DevServerSessions, ARevokedDeviceStaysRevokedAfterARestart) {
  QString desk, laptop;
  {
    const auto first = start();
    desk = signIn(*first, u"desk"_s);
    laptop = signIn(*first, u"laptop"_s);
    const QList<Session> sessions = await(client(*first, desk)->listSessions());
    for (const Session& s : sessions)
      if (s.deviceName == u"laptop") await(client(*first, desk)->deleteSession(s.id));
  }
  const auto second = start();
  EXPECT_TRUE(works(*second, desk));
  EXPECT_FALSE(works(*second, laptop));
}

// Without a file, as in the other tests, nothing outlives the server.
TEST_F(DevServerSessions, WithoutAFileNothingIsKept) {
  QString token;
  {
    FakeServer server;
    devserver::fillSampleData(server.store(), u"demo"_s, u"demo"_s);
    devserver::LiveServer live(server);
    ASSERT_TRUE(server.start());
    token = await(HttpQuillpostApi(network, server.serverUrl(), std::nullopt)
                      .login(u"demo"_s, u"demo"_s, u"desk"_s, DevicePlatform::windows))
                .token;
  }
  EXPECT_FALSE(QFile::exists(file));
  const auto run = start();
  EXPECT_FALSE(works(*run, token));
}

}  // namespace
}  // namespace qp::test
