// An OAuth sign-in ended the way a browser ends it: a second start of the program with the link,
// handed over to the running instance. The running instance is this process: the real engine and
// deep-link plug-in listen for the hand-over and pass the link to the client, which waits on the
// sign-in page; the second start is the real program.
#include "app_fixture.h"

#include "core/providers/accounts_controller.h"
#include "core/providers/local_state.h"
#include "core/router/route_table.h"
#include "engine/quillpost_engine.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/add_account_screen.h"
#include "features/accounts/oauth_flow.h"
#include "plugins/deep_links/deep_links_plugin.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

extern "C" {
typedef void (*QpTestLinkSink)(const uint8_t* data, size_t size);
void qp_test_link_bridge_sink(QpTestLinkSink sink);
}

namespace qp {
namespace {

QPointer<QuillpostApp> g_app;

void deliverLink(const uint8_t* data, size_t size) {
  const QUrl link = deepLinkOf(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), "link");
  if (g_app && link.isValid()) g_app->scope().read(deepLinksProvider)->publish(link);
}

// Sets an environment variable for as long as it lives.
class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), before_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~EnvironmentValue() {
    if (had_)
      qputenv(name_, before_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray before_;
};

class OAuthHandOverTest : public test::AppFixture {};

TEST_F(OAuthHandOverTest, ASecondStartWithTheLinkEndsTheWaitingPage) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EnvironmentValue runtimeDir("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

  // The running instance: the engine with its deep-link plug-in, listening on the runtime folder.
  const QByteArray bridge = QByteArrayLiteral(QP_LINK_BRIDGE);
  QpEngineProjectDesc project{};
  project.struct_size = sizeof project;
  project.assets_path = "";
  project.icu_data_path = "";
  project.app_library_path = bridge.constData();
  project.entry_point = "qp_test_link_bridge_main";
  QpViewControllerRef controller = QpViewControllerCreate(100, 100, &project);
  ASSERT_NE(controller, nullptr);
  QpDeepLinksPluginRegister(
      QpEngineGetPluginRegistrar(QpViewControllerGetEngine(controller), "deep_links"));
  qp_test_link_bridge_sink(&deliverLink);
  ASSERT_TRUE(test::spinUntil([&] {
    return QFile::exists(runtime.filePath(u"quillpost/instance.sock"_s));
  }));

  // Signed in, on the add-account page, waiting for Google's sign-in to finish.
  storeSession(u"tok-1"_s);
  server.script("GET", u"/accounts/autoconfig"_s,
                test::FakeAnswer::json({{"found", true}, {"source", "preset"},
                                        {"provider", "gmail"}, {"oauthAvailable", true},
                                        {"imap", nullptr}, {"smtp", nullptr}, {"notes", nullptr}}));
  start({900, 820});
  g_app = app.get();
  router().push(u"/settings/accounts/add"_s).detach();
  auto* address = app->findChild<FormField*>(u"addressField"_s);
  ASSERT_NE(address, nullptr);
  QTest::keyClicks(address->edit(), u"jane@gmail.com"_s);
  QTest::keyClick(address->edit(), Qt::Key_Return);
  QPushButton* signIn = nullptr;
  ASSERT_TRUE(test::spinUntil([&] {
    signIn = app->findChild<QPushButton*>(u"signInButton"_s);
    return signIn && signIn->isVisible();
  }));
  QTest::mouseClick(signIn, Qt::LeftButton);
  OAuthWaitingScreen* waiting = nullptr;
  ASSERT_TRUE(test::spinUntil([&] { return (waiting = app->findChild<OAuthWaitingScreen*>()); }));
  // No browser opens under the offscreen platform: the page shows the address to open by hand.
  ASSERT_TRUE(test::spinUntil([&] { return waiting->browserFailed(); }));
  EXPECT_EQ(waiting->authUrl(), QUrl(u"https://accounts.example.com/oauth?provider=gmail"_s));

  // The server has stored the account; the browser starts the program with the link.
  const Json account = {{"id", "acc_new"}, {"provider", "gmail"}, {"email", "jane@gmail.com"},
             {"displayName", nullptr}, {"label", "Jane"}, {"color", "#8AB4F8"}, {"sortOrder", 0},
             {"authType", "oauth2"},
             {"imap", {{"host", "imap.gmail.com"}, {"port", 993}, {"security", "tls"}, {"username", "jane@gmail.com"}}},
             {"smtp", {{"host", "smtp.gmail.com"}, {"port", 465}, {"security", "tls"}, {"username", "jane@gmail.com"}}},
             {"signature", nullptr}, {"status", "initial_sync"}, {"lastError", nullptr},
             {"lastSyncedAt", nullptr}, {"syncProgress", nullptr},
             {"createdAt", "2024-05-01T09:30:00.000Z"}};
  server.store().accounts.push_back(account);
  QTemporaryDir home;
  QProcess second;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(u"HOME"_s, home.path());
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(QP_CLIENT_BINARY), {u"quillpost://oauth-complete?accountId=acc_new"_s});
  ASSERT_TRUE(second.waitForStarted(15000));
  // It hands the link over and ends at once, without a window of its own.
  ASSERT_TRUE(test::spinUntil([&] { return second.state() == QProcess::NotRunning; },
                              std::chrono::seconds(20)));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);

  // The waiting page has finished with the account, and the add-account page reports it.
  EXPECT_TRUE(test::spinUntil([&] { return app->findChild<AddAccountScreen*>() == nullptr; }));
  EXPECT_EQ(app->findChild<OAuthWaitingScreen*>(), nullptr);
  const auto accounts = scope().read(accountsProvider);
  ASSERT_TRUE(accounts.current());
  ASSERT_EQ(accounts.current()->size(), 1);
  EXPECT_EQ(accounts.current()->first().id, u"acc_new"_s);

  qp_test_link_bridge_sink(nullptr);
  app.reset();
  QpViewControllerDestroy(controller);
}

}  // namespace
}  // namespace qp
