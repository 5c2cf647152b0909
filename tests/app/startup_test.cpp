/*
 * Follows the program from its launch to a connected event stream: telling a background start from
 * a normal one, restoring the session, emptying the downloads folder and holding the stream back
 * until a frame is out. Tests of the restored state call prepare() and read the providers without
 * a window, while the others build one. Stored data has to be in place before prepare() or
 * start(), which read it. The first-frame gate is shared by the whole process, so its tests close
 * it in SetUp and open it again in TearDown.
 */
#include "app_fixture.h"
#include "core/files/mail_platform.h"
#include "core/providers/events_providers.h"
#include "platform/async/first_frame.h"

#include <QProcess>

namespace qp {
namespace {

// The argument may stand anywhere in the list but must match whole. The near misses cover an added
// value, a prefix and a missing last letter, which a search for part of the text could let
// through.
TEST(BackgroundStart, OnlyTheExactArgumentCounts) {
  const std::pair<QStringList, bool> cases[] = {
      {{QStringLiteral("--unifiedpush-bg")}, true},
      {{QStringLiteral("--verbose"), QStringLiteral("--unifiedpush-bg")}, true},
      {{QStringLiteral("--unifiedpush-bg=1")}, false},
      {{QStringLiteral("x--unifiedpush-bg")}, false},
      {{QStringLiteral("--unifiedpush-b")}, false},
      {{}, false},
  };
  for (const auto& [arguments, background] : cases)
    EXPECT_EQ(isBackgroundStart(arguments), background) << arguments.join(u' ').toStdString();
}

// The real program: a background start ends at once with code 1 and never shows a window, so it
// cannot hold the single-instance lock.
TEST(BackgroundStart, TheProgramEndsWithoutAWindow) {
  QTemporaryDir home;
  QProcess client;
  auto env = QProcessEnvironment::systemEnvironment();
  // Home and runtime folders point into a temporary directory, so the run neither touches the
  // user's own data nor meets the lock of a client that is already open.
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  // Lets the program run on a machine without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  client.setProcessEnvironment(env);
  client.start(QStringLiteral(QP_CLIENT_BINARY), {QStringLiteral("--unifiedpush-bg")});
  // A program that went on to open its window would keep running and fail here after 20 seconds.
  ASSERT_TRUE(client.waitForFinished(20000));
  // Checked before the code, because an exit code means something only when the process ended by
  // itself and did not crash.
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client.exitCode(), 1);
  EXPECT_TRUE(client.readAllStandardError().contains("background handler failed"));
}

class StartupTest : public test::AppFixture {};

TEST_F(StartupTest, AStoredSessionStartsSignedIn) {
  storeSession(QStringLiteral("tok-1"));
  auto runtime = prepare();
  const SessionState state = runtime->scope->read(sessionProvider);
  ASSERT_TRUE(state.isLoggedIn());
  EXPECT_EQ(state.session()->token, u"tok-1");
  // The scope must hand out the same preferences and session store that the runtime holds; with
  // separate ones, a change made through one would be missed by the other.
  EXPECT_EQ(runtime->scope->read(sharedPreferencesProvider), runtime->preferences);
  EXPECT_EQ(runtime->scope->read(sessionStoreProvider), runtime->sessionStore);
  // Files the user opens from mail go to this run's downloads folder.
  EXPECT_EQ(runtime->scope->read(downloadsProvider), runtime->downloads);
  EXPECT_NE(runtime->scope->read(mailPlatformProvider), nullptr);
}

TEST_F(StartupTest, AnUnreadableSessionIsLoggedAndStartsSignedOut) {
  // Two ways for a restore to fail: the stored text cannot be parsed, or the storage itself
  // refuses to be read.
  struct Case {
    const char* name;
    std::function<void(os::MemorySecureStorage&)> spoil;
  };
  const Case cases[] = {
      {"corrupt",
       [](os::MemorySecureStorage& s) {
         s.put(QStringLiteral("quillpost.session"), QStringLiteral("{not json"));
       }},
      {"unreadable",
       [](os::MemorySecureStorage& s) {
         s.setFailure(os::MemorySecureStorage::Operation::read, QStringLiteral("locked"));
       }},
  };
  for (const auto& c : cases) {
    // A new storage for each case keeps the damage of one out of the next. It is replaced before
    // prepare(), which reads it.
    secure = std::make_shared<os::MemorySecureStorage>();
    c.spoil(*secure);
    // Has to exist before prepare(), or the line written during the restore would be missed.
    test::LogCapture log;
    auto runtime = prepare();
    EXPECT_FALSE(runtime->scope->read(sessionProvider).isLoggedIn()) << c.name;
    const auto restoreLines =
        log.lines().filter(QStringLiteral("Quillpost: could not restore the session ("));
    // One line exactly: the failure is neither silent nor reported twice.
    EXPECT_EQ(restoreLines.size(), 1) << c.name;
    // The stored data is left for the next start to try again.
    if (std::string(c.name) == "corrupt") {
      // Checked for this case alone, because the other one has put nothing into the storage that
      // could be compared.
      EXPECT_EQ(secure->entries().value(QStringLiteral("quillpost.session")), u"{not json");
    }
  }
}

TEST_F(StartupTest, TheDownloadsFolderIsEmptiedAtStart) {
  // The file lies one folder down, so removing only the files at the top level would not pass.
  ASSERT_TRUE(QDir().mkpath(downloadsFolder() + u"/123"));
  QFile old(downloadsFolder() + u"/123/report.pdf");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  start();
  // The wait leaves room for a clean-up that is still running when start() returns.
  EXPECT_TRUE(test::spinUntil([&] { return !QFile::exists(old.fileName()); }));
}

// The event stream waits for the window's first frame, or for the fallback when none is painted.
class FirstFrameStartTest : public test::AppFixture {
 protected:
  void SetUp() override {
    test::AppFixture::SetUp();
    storeSession(QStringLiteral("tok-1"));
    // The gate is closed before a window exists, so nothing built by a test can connect ahead of
    // its first frame.
    holdUntilFirstFrame();
  }
  // Opened even when a test has failed halfway, or the next test in this process would find the
  // gate still closed.
  void TearDown() override {
    firstFrameShown();  // the gate is the process's own
    test::AppFixture::TearDown();
  }
  EventsConnectionState stream() { return scope().read(eventsClientProvider)->connectionState(); }
};

TEST_F(FirstFrameStartTest, TheEventStreamOpensOnceTheFirstFrameIsOut) {
  QuillpostApp& window = start({1400, 800});
  releaseAfterFirstPaint(&window, *timers);
  // Built while the window was, not yet connecting.
  EXPECT_EQ(stream(), EventsConnectionState::Disconnected);
  EXPECT_TRUE(waitingForFirstFrame());
  // Painting needs the event loop, so the gate is still closed above and opens while this wait
  // turns the loop.
  ASSERT_TRUE(test::spinUntil([] { return !waitingForFirstFrame(); }));
  // The stream must have left Disconnected by the time the gate is seen open. Reaching Connected
  // takes an answer from the server, hence the separate wait.
  EXPECT_NE(stream(), EventsConnectionState::Disconnected);
  EXPECT_TRUE(test::spinUntil([&] { return stream() == EventsConnectionState::Connected; }));
}

TEST_F(FirstFrameStartTest, AWindowNeverPaintedOpensTheGateAfterTheFallback) {
  auto runtime = prepare();
  // Built by hand and not shown, so no paint event comes and the fallback alone can open the gate.
  app = std::make_unique<QuillpostApp>(std::move(runtime), &systemTheme);
  releaseAfterFirstPaint(app.get(), *timers, std::chrono::milliseconds(500));
  test::drainQueuedWork();
  // The test's own clock stops at 499 of the 500 ms with the gate still closed. The last
  // millisecond below opens it, which pins the limit exactly without real waiting.
  timers->advance(std::chrono::milliseconds(499));
  EXPECT_TRUE(waitingForFirstFrame());
  EXPECT_EQ(stream(), EventsConnectionState::Disconnected);
  timers->advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(waitingForFirstFrame());
  EXPECT_TRUE(test::spinUntil([&] { return stream() == EventsConnectionState::Connected; }));
}

}  // namespace
}  // namespace qp
