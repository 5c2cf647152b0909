#pragma once

// The application as the entry point starts it, over temporary folders, a secure store in
// memory, fake timers and the fake server.

#include "app/quillpost_app.h"
#include "app/startup.h"
#include "../features/notifications/fake_facility.h"
#include "core/providers/session_providers.h"
#include "fakeserver/fake_server.h"
#include "helpers/await.h"
#include "helpers/drain.h"
#include "helpers/network_probe.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/memory_secure_storage.h"
#include "platform/os/system_theme.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace qp::test {

// Collects the debug log while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines().push_back(text); });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList all;
    return all;
  }

 private:
  QtMessageHandler previous_;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    server.store().users.push_back({{"id", "usr_1"},
                                    {"username", "alice"},
                                    {"createdAt", "2024-05-01T09:30:00.000Z"},
                                    {"password", "correct horse"}});
  }
  void TearDown() override {
    // Requests still open would keep their waiting coroutines, and the client, beyond the test.
    if (app) abortReplies(*scope().read(httpClientProvider));
    drainQueuedWork();
    app.reset();
    network.reset();
    drainQueuedWork();
  }

  os::AppFolders folders() const {
    return {dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("cache")),
            dir.filePath(QStringLiteral("temp"))};
  }
  QString downloadsFolder() const { return folders().cache + u"/downloads"; }

  std::shared_ptr<AppRuntime> prepare() {
    StartupEnvironment env{folders(), secure, timers, pages, notifications};
    auto preparing = prepareRuntime(std::move(env));
    return await(preparing);
  }

  QuillpostApp& start(QSize size = {480, 820}) {
    auto runtime = prepare();
    // Watching the client's one network manager from before its first request.
    network = std::make_unique<NetworkProbe>(*runtime->scope->read(httpClientProvider));
    app = std::make_unique<QuillpostApp>(std::move(runtime), &systemTheme);
    app->resize(size);
    app->show();
    return *app;
  }

  state::Scope& scope() { return app->scope(); }
  RoutePages pages = applicationPages();
  nav::Router& router() { return *scope().read(routerProvider); }
  QString location() { return router().location().toString(); }

  // A session stored by an earlier run.
  void storeSession(const QString& token) {
    server.store().tokens.insert(token, QStringLiteral("usr_1"));
    const StoredSession session{server.serverUrl(), token,
                                User{QStringLiteral("usr_1"), QStringLiteral("alice"), {}}};
    secure->put(QStringLiteral("quillpost.session"),
                QString::fromStdString(session.toJson().dump()));
    rememberServer();  // the address that sign-in remembered with it
  }
  // The server address an earlier sign-in remembered.
  void rememberServer() {
    ASSERT_TRUE(QDir().mkpath(folders().data));
    QFile prefs(preferencesFilePath(folders()));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(QJsonDocument(QJsonObject{{QStringLiteral("session.lastServerUrl"),
                                           server.serverUrl().toString()}})
                    .toJson());
  }

  QTemporaryDir dir;
  FakeServer server;
  std::shared_ptr<FakeTimerService> timers = std::make_shared<FakeTimerService>();
  std::shared_ptr<os::MemorySecureStorage> secure = std::make_shared<os::MemorySecureStorage>();
  os::FakeSystemTheme systemTheme;
  // Nothing reaches the desktop's notifications.
  std::shared_ptr<FakeFacility> notifications = std::make_shared<FakeFacility>();
  std::unique_ptr<NetworkProbe> network;
  std::unique_ptr<QuillpostApp> app;
};

}  // namespace qp::test
