/*
 * Exercises XdgFileOpener against shell scripts that take the place of the opener program, and the
 * mapping of ShellExecute codes on its own. A test builds a FakeXdgOpen, gives its script to the
 * opener and checks the kind of result together with the files the script leaves behind. Patience
 * is measured on a FakeTimerService, while the scripts are real processes that need real waiting.
 */
#include "platform/os/file_opener.h"

#include "platform/async/fake_timer_service.h"

#include "helpers/await.h"
#include "helpers/fake_opener.h"
#include "qt_printers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using qp::os::OpenResultKind;
using qp::os::XdgFileOpener;
using qp::test::await;

namespace {

// A stand-in for xdg-open with a file to open; the script can wait for a "release" file when
// asked to hang.
class FakeXdgOpen : public qp::test::FakeOpener {
 public:
  // The file must really exist, since a missing one is answered without starting the program. It
  // is closed, and so written out, when the local QFile goes out of scope.
  FakeXdgOpen() {
    file_ = path(u"a.pdf"_s);
    QFile pdf(file_);
    pdf.open(QIODevice::WriteOnly);
    pdf.write("%PDF");
  }

  QString argsFile() const { return path(u"args"_s); }
  QString releaseFile() const { return path(u"release"_s); }
  QString endedFile() const { return path(u"ended"_s); }
  QString pidFile() const { return path(u"pid"_s); }
  const QString& file() const { return file_; }

 private:
  QString file_;
};

struct ExitCase {
  int exitCode;
  OpenResultKind kind;
};

class XdgOpenerExit : public testing::TestWithParam<ExitCase> {};

TEST_P(XdgOpenerExit, MapsTheOpenersExitStatus) {
  FakeXdgOpen fake;
  auto timers = std::make_shared<qp::FakeTimerService>();
  // The exit code is written into the script: the row with 3 runs "exit 3" and expects
  // noApplication.
  XdgFileOpener opener(timers, fake.program(u"exit %1"_s.arg(GetParam().exitCode)));
  const auto result = await(opener.open(fake.file(), u"application/pdf"_s));
  EXPECT_EQ(result.kind, GetParam().kind);
  EXPECT_FALSE(result.message.isEmpty());
  // The file path is the sole argument; the MIME type given to open is not passed to the program.
  EXPECT_EQ(fake.recordedArgs(), fake.file());
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, XdgOpenerExit,
                         testing::Values(ExitCase{0, OpenResultKind::done},
                                         ExitCase{1, OpenResultKind::error},
                                         ExitCase{2, OpenResultKind::fileNotFound},
                                         ExitCase{3, OpenResultKind::noApplication},
                                         ExitCase{4, OpenResultKind::error},
                                         ExitCase{5, OpenResultKind::permissionDenied}),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                           return "exit" + std::to_string(info.param.exitCode);
                         });

TEST(XdgFileOpener, AMissingFileIsNotHandedOn) {
  FakeXdgOpen fake;
  XdgFileOpener opener(std::make_shared<qp::FakeTimerService>(), fake.program(u"exit 0"_s));
  const auto result = await(opener.open(fake.file() + u".gone"_s, u"application/pdf"_s));
  EXPECT_EQ(result.kind, OpenResultKind::fileNotFound);
  // The script would have succeeded, so the result alone is not enough: the absent argument file
  // shows that it never ran.
  EXPECT_FALSE(QFile::exists(fake.argsFile()));
}

TEST(XdgFileOpener, NoOpenerProgramMeansNoApplication) {
  FakeXdgOpen fake;
  XdgFileOpener opener(std::make_shared<qp::FakeTimerService>(), u"/nonexistent/xdg-open"_s);
  EXPECT_EQ(await(opener.open(fake.file(), u"text/plain"_s)).kind, OpenResultKind::noApplication);
}

TEST(XdgFileOpener, AnOpenerThatWaitsForItsApplicationCountsAsDoneAfterItsPatience) {
  FakeXdgOpen fake;
  auto timers = std::make_shared<qp::FakeTimerService>();
  // The script writes its process id, then polls for the release file every 0.05 s, at most 400
  // times, so it ends after about 20 s even if the test fails early. The ended file is touched
  // last and marks a normal end.
  const QString hang =
      u"echo $$ > '%3'; i=0; while [ ! -e '%1' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); "
      u"done; touch '%2'"_s.arg(fake.releaseFile(), fake.endedFile(), fake.pidFile());
  XdgFileOpener opener(timers, fake.program(hang), 3000);
  auto answer = opener.open(fake.file(), u"application/pdf"_s);
  // One millisecond short of the 3000 ms patience given to the opener, the answer must still be
  // open.
  timers->advance(2999ms);
  EXPECT_FALSE(answer.isSettled());
  timers->advance(1ms);
  // Advancing the fake clock fires the timer, but the answer may still need a turn of the real
  // event loop to settle.
  qp::test::spinUntil([&] { return answer.isSettled(); });
  EXPECT_EQ(answer.result().kind, OpenResultKind::done);

  QFile release(fake.releaseFile());
  release.open(QIODevice::WriteOnly);
  release.close();
  // The waiting opener was left to end by itself, not killed.
  EXPECT_TRUE(qp::test::spinUntil([&] { return QFile::exists(fake.endedFile()); }));
  // Until its end is taken in, the process object waits for it; the test ends after that.
  QFile pidFile(fake.pidFile());
  ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
  // The id is complete by now, because the script writes it before its loop and the ended file
  // already exists.
  const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
  // A failed conversion gives 0, and kill with 0 would address the test's own process group
  // instead of the script.
  ASSERT_GT(pid, 0);
  // Signal 0 only asks whether the process exists. An ended child that has not been reaped still
  // counts as existing, so ESRCH comes only after its exit status was collected.
  EXPECT_TRUE(qp::test::spinUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
}

// Values above 32 mean success, so 33 is the lowest that counts as done and 32 is still an error.
// The unlisted failure 8 also falls back to error.
TEST(ShellResult, MapsShellExecuteCodes) {
  const std::pair<long long, OpenResultKind> cases[] = {
      {33, OpenResultKind::done},          {42, OpenResultKind::done},
      {0, OpenResultKind::error},          {2, OpenResultKind::fileNotFound},
      {3, OpenResultKind::fileNotFound},   {5, OpenResultKind::permissionDenied},
      {27, OpenResultKind::noApplication}, {31, OpenResultKind::noApplication},
      {32, OpenResultKind::error},         {8, OpenResultKind::error},
  };
  for (const auto& [code, kind] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(qp::os::kindOfShellResult(code), kind);
  }
}

}  // namespace
