/*
 * Pins down which addresses may leave the program and what counts as having opened one, for a fake
 * launcher, one that sends a JSON message to a host plug-in and one that starts an opener program.
 * Each launch answers a Future<bool>, and a refused scheme gives false without reaching the
 * plug-in or the program. Replies and exit codes come from tables of cases, with a shell script
 * body playing the opener. FakeTimerService supplies the time, so the system launcher's patience
 * runs out only when a test advances it, while the opener itself is a real process.
 */
#include "platform/os/url_launcher.h"

#include "helpers/await.h"
#include "helpers/drain.h"
#include "helpers/fake_opener.h"
#include "platform/async/fake_timer_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <sys/types.h>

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
  // Checked without running the event loop: a refusal is settled by the time launch returns.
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
  // Each call is recorded before the outcome is chosen, so the case whose call fails still shows
  // what was sent.
  ChannelUrlLauncher launcher([&](const QString& channel, const QByteArray& message) {
    channels.append(channel);
    messages.append(message);
    if (c.fails) return failed<QByteArray>(std::make_exception_ptr(std::runtime_error("gone")));
    return ready(c.reply);
  });

  EXPECT_EQ(test::await(launcher.launch(QUrl(QStringLiteral("https://example.com/a b?q=1")))),
            c.opened);

  // Exactly one call is expected, and the assertion stops the test before the message is read if
  // there was none.
  ASSERT_EQ(channels, QStringList{QStringLiteral("quillpost/url_launcher")});
  // The expected message has the form {"method":"launch","args":{"url":"..."}}, with the space in
  // the address sent as %20.
  const QJsonObject call = QJsonDocument::fromJson(messages.value(0)).object();
  EXPECT_EQ(call.value(u"method").toString(), u"launch");
  EXPECT_EQ(call.value(u"args").toObject().value(u"url").toString(),
            u"https://example.com/a%20b?q=1");
}

// Only a JSON object whose result is the boolean true counts as opened. The string "true" in
// NotABool and the bare word true in NoJson both answer false, as do an error object, an empty
// reply and a failed call.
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
  // Once the C++ escapes are resolved this is \\server\share\x.exe, a network path without an
  // allowed scheme.
  EXPECT_FALSE(test::await(launcher.launch(QUrl(QStringLiteral("\\\\server\\share\\x.exe")))));
  EXPECT_EQ(calls, 0);
}

TEST(ChannelUrlLauncher, ACallThatThrowsIsNotOpened) {
  // Throws from the call itself instead of returning a failed future, the other way a channel can
  // fail. The return type is spelled out because a body that only throws would be deduced as void.
  ChannelUrlLauncher launcher(
      [](const QString&, const QByteArray&) -> Future<QByteArray> { throw std::runtime_error("x"); });
  EXPECT_FALSE(test::await(launcher.launch(QUrl(QStringLiteral("https://example.com")))));
}

// The desktop's opener as the system launcher runs it: only a clean exit, or an opener still
// waiting for the browser it started, counts as opened.
struct OpenerCase {
  const char* name;
  const char* body;  // what the stand-in for xdg-open does
  bool opened;
};

class SystemUrlLauncherOpener : public testing::TestWithParam<OpenerCase> {};

TEST_P(SystemUrlLauncherOpener, AnswersWhatTheOpenerReports) {
  test::FakeOpener xdgOpen;
  FakeTimerService timers;
  SystemUrlLauncher launcher(timers, xdgOpen.program(QString::fromLatin1(GetParam().body)));
  EXPECT_EQ(test::await(launcher.launch(QUrl(QStringLiteral("https://example.com/a b?q=1")))),
            GetParam().opened);
  // The opener receives the address as its one argument, encoded, so the space in the path cannot
  // split it in two.
  EXPECT_EQ(xdgOpen.recordedArgs(), QStringLiteral("https://example.com/a%20b?q=1"));
}

// In the last case the shell kills itself with a signal, so the process ends without an exit code
// of its own and must count as not opened.
INSTANTIATE_TEST_SUITE_P(
    Ends, SystemUrlLauncherOpener,
    testing::Values(OpenerCase{"Opened", "exit 0", true},
                    OpenerCase{"SyntaxError", "exit 1", false},
                    OpenerCase{"NoSuchFile", "exit 2", false},
                    OpenerCase{"NoBrowserFound", "exit 3", false},
                    OpenerCase{"ActionFailed", "exit 4", false},
                    OpenerCase{"Crashed", "kill -KILL $$", false}),
    [](const testing::TestParamInfo<OpenerCase>& info) { return std::string(info.param.name); });

TEST(SystemUrlLauncher, NoOpenerProgramIsNotOpened) {
  FakeTimerService timers;
  // Nothing can be started at this path, yet the future still has to settle, or the await below
  // would not get its answer.
  SystemUrlLauncher launcher(timers, QStringLiteral("/nonexistent/xdg-open"));
  EXPECT_FALSE(test::await(launcher.launch(QUrl(QStringLiteral("mailto:a@b.example")))));
}

TEST(SystemUrlLauncher, RefusedSchemesNeverReachTheOpener) {
  test::FakeOpener xdgOpen;
  FakeTimerService timers;
  SystemUrlLauncher launcher(timers, xdgOpen.program(QStringLiteral("exit 0")));
  const Future<bool> answer = launcher.launch(QUrl(QStringLiteral("file:///etc/passwd")));
  ASSERT_TRUE(answer.isSettled());
  EXPECT_FALSE(answer.result());
  EXPECT_FALSE(QFile::exists(xdgOpen.path(QStringLiteral("args"))));
}

// xdg-open may wait for the browser it started: after its patience it counts as opened, and it
// is left to end by itself.
TEST(SystemUrlLauncher, AnOpenerStillRunningAfterItsPatienceCountsAsOpened) {
  using namespace std::chrono_literals;
  test::FakeOpener xdgOpen;
  FakeTimerService timers;
  const QString release = xdgOpen.path(QStringLiteral("release"));
  const QString pidFile = xdgOpen.path(QStringLiteral("pid"));
  // The script notes its process id, then waits for the release file, looking every 0.05 s for at
  // most 400 rounds, about 20 s. The limit lets it end even if the test stops early. It finally
  // exits with 3, which would mean not opened if it were still being listened to.
  const QString hang = QStringLiteral(
                           "echo $$ > '%2'; i=0; while [ ! -e '%1' ] && [ $i -lt 400 ]; do "
                           "sleep 0.05; i=$((i+1)); done; exit 3")
                           .arg(release, pidFile);
  SystemUrlLauncher launcher(timers, xdgOpen.program(hang), 3000);
  const Future<bool> answer = launcher.launch(QUrl(QStringLiteral("https://example.com")));
  // The real process has to be running before the fake clock moves, otherwise the patience could
  // run out before the opener had started.
  ASSERT_TRUE(test::spinUntil([&] { return !xdgOpen.recordedArgs().isEmpty(); }));
  // One millisecond short of the 3000 given to the launcher the answer is still open; the next
  // millisecond completes it.
  timers.advance(2999ms);
  EXPECT_FALSE(answer.isSettled());
  timers.advance(1ms);
  ASSERT_TRUE(test::spinUntil([&] { return answer.isSettled(); }));
  EXPECT_TRUE(answer.result());

  QFile pid(pidFile);
  ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
  const pid_t opener = pid_t(pid.readAll().trimmed().toInt());
  // An unreadable id converts to 0, and kill with 0 would address the test's own process group
  // instead of the opener.
  ASSERT_GT(opener, 0);
  // Signal 0 delivers nothing and only reports whether the process exists.
  EXPECT_EQ(::kill(opener, 0), 0);  // not killed with the answer
  // Creating the file ends the script's wait; the temporary QFile closes it again at the end of
  // the statement.
  QFile(release).open(QIODevice::WriteOnly);
  // A process that has ended but has not been collected by its parent still answers kill, so ESRCH
  // shows that it was collected as well.
  EXPECT_TRUE(test::spinUntil([&] { return ::kill(opener, 0) != 0 && errno == ESRCH; }));
  // Its late failure changes nothing; its process object goes with its end.
  test::drainQueuedWork();
  // Exit code 3 arrived after the future had settled, so the answer stays true.
  EXPECT_TRUE(answer.result());
}

}  // namespace
}  // namespace qp::os
