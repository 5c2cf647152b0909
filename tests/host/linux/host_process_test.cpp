// The Linux host run as a whole: the real engine, the real plug-ins and a stand-in
// application library, each run in a fresh folder with its own runtime directory.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The upper bound for each wait, 15 seconds; a wait ends earlier once its condition holds.
constexpr int kWaitMs = 15000;

// A file that does not exist yet gives an empty list, so callers can poll it while the host is
// still starting. Skipping empty parts removes the one after the last line break.
QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Returns the rest of each matching line in order. A line that consists of the prefix alone yields
// an empty entry, which is how an empty argument stays visible.
QStringList With(const QStringList& lines, const QString& prefix) {
  QStringList found;
  for (const QString& line : lines) {
    if (line.startsWith(prefix)) found << line.mid(prefix.size());
  }
  return found;
}

// Hex keeps arbitrary bytes, spaces and line breaks comparable as one word: "last" becomes
// 6c617374.
QString Hex(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toHex());
}

// A program folder of its own: a copy of the host (so it finds data/ next to itself) and the
// stand-in library as data/app.so.
class HostFolder {
 public:
  // `app` is what data/app.so is made of: a library to link to, or "" for none.
  explicit HostFolder(const QString& app = QStringLiteral(QP_TEST_APP)) {
    // The folder has to exist before the link below can be made in it.
    QDir(root_.path()).mkpath(QStringLiteral("data"));
    QFile::copy(QStringLiteral(QP_HOST_BINARY), host());
    // With an empty name, data/ stays without app.so, which is the missing library case.
    if (!app.isEmpty()) QFile::link(app, root_.filePath(QStringLiteral("data/app.so")));
  }
  QString host() const { return root_.filePath(QStringLiteral("quillpost_host")); }
  QString file(const QString& name) const { return root_.filePath(name); }

 private:
  QTemporaryDir root_;
};

class LinuxHostTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    // Access for the owner alone, the condition for hosting the instance socket; one test loosens
    // it on purpose.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Starts a host, or program if one is given, and hands the process to the caller. Entries of
  // environment have the form NAME=value and are applied last, so they override the values set
  // here. out names the file in which the application library reports what it saw.
  std::unique_ptr<QProcess> Start(const HostFolder& folder, const QStringList& arguments,
                                  const QString& out, const QStringList& environment = {},
                                  const QString& program = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Processes started within one test share this folder, which is how a second launch finds the
    // first one's socket.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QP_TEST_APP_OUT"), out);
    for (const QString& entry : environment) {
      // Splits at the first equals sign and keeps the rest whole, so a value may contain further
      // equals signs. "QP_TEST_APP_CLOSE_WHEN_SHOWN=1" gives that name and "1".
      env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    }
    process->setProcessEnvironment(env);
    process->start(program.isEmpty() ? folder.host() : program, arguments);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(process->waitForStarted(kWaitMs));
    return process;
  }

  static int Finish(QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(kWaitMs)) << "the host did not end";
    // A crash becomes -1, which differs from the exit codes 0 and 1 that the tests expect, so it
    // cannot pass for an orderly end.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // Reads the file afresh on each poll. The line must match as a whole, so one that is half
  // written does not count yet.
  static bool WaitForLine(const QString& out, const QString& line) {
    return QTest::qWaitFor([&] { return Lines(out).contains(line); }, kWaitMs);
  }

  // The test library builds a new fixture for each test, so no socket is carried over from one
  // test to the next.
  QTemporaryDir runtime_;
};

TEST_F(LinuxHostTest, ArgumentsReachTheLibraryUnchangedAndInvalidUtf8Empty) {
  HostFolder folder;
  const QString out = folder.file(QStringLiteral("out.txt"));
  // Qt would take these for itself if they reached its application object.
  const QStringList arguments{QStringLiteral("-platform"), QStringLiteral("xcb"),
                              QStringLiteral("-style"),    QStringLiteral("fusion"),
                              QStringLiteral("-reverse"),  QStringLiteral("two words"),
                              QStringLiteral("Grüße")};
  // QProcess passes only valid text; the shell adds one argument that is not UTF-8.
  QStringList shell{QStringLiteral("-c"),
                    QStringLiteral(R"sh(exec "$0" "$@" "$(printf '\377\376')" last)sh"),
                    folder.host()};
  // After -c and the script, the shell takes the next argument as $0, here the host's path, and
  // the others as "$@". exec replaces the shell with the host, so the exit code read below is the
  // host's own.
  auto host = Start(folder, shell + arguments, out,
                    {QStringLiteral("QP_TEST_APP_CLOSE_WHEN_SHOWN=1")}, QStringLiteral("/bin/sh"));

  EXPECT_EQ(Finish(*host), 0);
  QStringList expected;
  for (const QString& argument : arguments) expected << Hex(argument.toUtf8());
  // The argument that is not UTF-8 is expected as an empty one in its place, and "last" after it
  // shows that the following arguments keep their positions.
  expected << QString() << Hex("last");
  // Joined with commas, the empty argument appears as two commas in a row, so the expected text
  // ends in ",,6c617374".
  EXPECT_EQ(With(Lines(out), QStringLiteral("arg ")).join(u','), expected.join(u','));
}

TEST_F(LinuxHostTest, WindowShowsAfterTheRootIsSetAndClosingExitsZero) {
  HostFolder folder;
  const QString out = folder.file(QStringLiteral("out.txt"));
  // The variable makes the application library close the window once it is shown; otherwise the
  // host would keep running and Finish would time out.
  auto host = Start(folder, {}, out, {QStringLiteral("QP_TEST_APP_CLOSE_WHEN_SHOWN=1")});

  EXPECT_EQ(Finish(*host), 0);
  const QStringList lines = Lines(out);
  EXPECT_EQ(lines.value(0), QStringLiteral("lifecycle 2"));  // hidden while the library starts
  EXPECT_LT(lines.indexOf(QStringLiteral("root set")), lines.indexOf(QStringLiteral("shown")));
  // Without a link on the command line the library's question for the initial link is answered
  // with null.
  EXPECT_EQ(With(lines, QStringLiteral("initial ")),
            QStringList{QStringLiteral(R"({"result":null})")});
}

struct BrokenApp {
  const char* name;
  QString library;
};
// Makes the test library print the case name instead of the bytes of the struct.
void PrintTo(const BrokenApp& app, std::ostream* out) {
  *out << app.name;
}

// Joins the process helpers with a parameter, so each unusable library runs as a test of its own.
class UnusableAppLibrary : public LinuxHostTest, public testing::WithParamInterface<BrokenApp> {};

TEST_P(UnusableAppLibrary, ExitsOneWithTheEnginesLine) {
  HostFolder folder(GetParam().library);
  const QString out = folder.file(QStringLiteral("out.txt"));
  auto host = Start(folder, {}, out);

  EXPECT_EQ(Finish(*host), 1);
  EXPECT_TRUE(host->readAllStandardError().contains("Failed to create view controller.\n"));
  // The library would have written this file, so its absence shows that none of its code got as
  // far as reporting.
  EXPECT_FALSE(QFile::exists(out));
}

// QString() leaves app.so out, the other two link it to files that exist but cannot serve as the
// application library. All three must end the same way.
INSTANTIATE_TEST_SUITE_P(Cases, UnusableAppLibrary,
                         testing::Values(BrokenApp{"Missing", QString()},
                                         // a real library, but without the entry point
                                         BrokenApp{"NoEntryPoint",
                                                   QStringLiteral(QP_ENGINE_LIBRARY)},
                                         BrokenApp{"NotALibrary", QStringLiteral(QP_HOST_BINARY)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A background start whose handler failed ends its process instead of holding the instance.
TEST_F(LinuxHostTest, FailedBackgroundStartExitsOneWithoutAWindow) {
  HostFolder folder;
  const QString out = folder.file(QStringLiteral("out.txt"));
  auto host = Start(folder, {QStringLiteral("--unifiedpush-bg")}, out);

  EXPECT_EQ(Finish(*host), 1);
  const QStringList lines = Lines(out);
  EXPECT_TRUE(lines.contains(QStringLiteral("background failed")));
  // The root is set before a window is shown, so without this line no window can have appeared.
  EXPECT_FALSE(lines.contains(QStringLiteral("root set")));
}

TEST_F(LinuxHostTest, SecondLaunchHandsItsLinkToTheFirstAndExitsZero) {
  HostFolder folder;
  const QString first = folder.file(QStringLiteral("first.txt"));
  const QString second = folder.file(QStringLiteral("second.txt"));
  // This instance closes when a link arrives, so its own exit below is part of the proof that the
  // link was delivered.
  auto running = Start(folder, {}, first, {QStringLiteral("QP_TEST_APP_CLOSE_ON_LINK=1")});
  // The first instance has to be up before the second starts; otherwise the second could find
  // nobody to hand its link to and run by itself.
  ASSERT_TRUE(WaitForLine(first, QStringLiteral("shown")));

  auto again = Start(
      folder, {QStringLiteral("quillpost://oauth-complete?accountId=3"), QStringLiteral("--other")},
      second);
  EXPECT_EQ(Finish(*again), 0);
  // Each launch reports to a file of its own, so the existence of this one would show which
  // process loaded the library.
  EXPECT_FALSE(QFile::exists(second)) << "the second launch started its own library";

  EXPECT_EQ(Finish(*running), 0);
  // Exactly one link is expected: "--other" travels with it but must not be reported as a link.
  EXPECT_EQ(With(Lines(first), QStringLiteral("link ")),
            QStringList{QStringLiteral(R"({"link":"quillpost://oauth-complete?accountId=3"})")});
}

// More than the running instance takes: it refuses, the launch ends at once, and the running
// instance keeps its socket for the launches after it.
TEST_F(LinuxHostTest, OversizedSecondLaunchIsRefusedAndTheFirstKeepsItsPlace) {
  HostFolder folder;
  const QString first = folder.file(QStringLiteral("first.txt"));
  const QString second = folder.file(QStringLiteral("second.txt"));
  const QString third = folder.file(QStringLiteral("third.txt"));
  auto running = Start(folder, {}, first, {QStringLiteral("QP_TEST_APP_CLOSE_ON_LINK=1")});
  ASSERT_TRUE(WaitForLine(first, QStringLiteral("shown")));

  // One argument may hold at most 128 KiB: three of 100,000 bytes pass 256 KiB together.
  const QString bulk(100'000, u'a');
  auto oversized = Start(folder, {QStringLiteral("quillpost://big"), bulk, bulk, bulk}, second);
  // A refused launch also ends with 0, so the exit code does not tell it from an accepted one; the
  // message on standard error does.
  EXPECT_EQ(Finish(*oversized), 0);
  EXPECT_FALSE(QFile::exists(second)) << "the refused launch started its own library";
  EXPECT_TRUE(oversized->readAllStandardError().contains("refused this launch"));

  // A small launch after the refusal proves that the first instance still listens and still
  // accepts.
  auto later = Start(folder, {QStringLiteral("quillpost://oauth-complete?accountId=4")}, third);
  EXPECT_EQ(Finish(*later), 0);
  EXPECT_FALSE(QFile::exists(third));
  EXPECT_EQ(Finish(*running), 0);
  // The oversized launch carried a link as well. Its absence here shows that a refused launch is
  // dropped whole, not delivered in part.
  EXPECT_EQ(With(Lines(first), QStringLiteral("link ")),
            QStringList{QStringLiteral(R"({"link":"quillpost://oauth-complete?accountId=4"})")});
}

// An instance that listens but does not answer still runs: the launch ends without starting a
// second instance and leaves that instance's socket where it is.
TEST_F(LinuxHostTest, AnInstanceThatDoesNotAnswerKeepsItsSocket) {
  const QString folderPath = runtime_.filePath(QStringLiteral("quillpost"));
  // The test builds the folder the host would build itself, with owner-only access, since a more
  // open one is refused.
  ASSERT_EQ(mkdir(folderPath.toLocal8Bit().constData(), 0700), 0);
  const QByteArray socketPath = (folderPath + QStringLiteral("/instance.sock")).toLocal8Bit();
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte copies the terminating zero. The path has to fit into sun_path, 108 bytes on
  // Linux.
  std::memcpy(address.sun_path, socketPath.constData(), socketPath.size() + 1);
  ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes connections up to the backlog without an accept, so the host can connect
  // and then waits for an answer that does not come.
  ASSERT_EQ(listen(socket, 8), 0);  // listening, never reading: a busy or stuck instance
  struct stat before {};
  ASSERT_EQ(lstat(socketPath.constData(), &before), 0);

  HostFolder folder;
  const QString out = folder.file(QStringLiteral("out.txt"));
  auto host = Start(folder, {QStringLiteral("quillpost://x")}, out,
                    {QStringLiteral("QP_TEST_APP_CLOSE_WHEN_SHOWN=1")});
  // The host has to give up waiting by itself within the time Finish allows.
  EXPECT_EQ(Finish(*host), 0);
  EXPECT_FALSE(QFile::exists(out)) << "a second instance started beside the running one";
  struct stat after {};
  ASSERT_EQ(lstat(socketPath.constData(), &after), 0);
  // An unchanged inode number is the sign that the socket file was left alone instead of being
  // removed and bound again.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // Kept open until here, because closing it earlier would turn the socket into a stale one and
  // change the case under test.
  close(socket);
}

TEST_F(LinuxHostTest, StaleSocketOfAnEndedInstanceDoesNotStopAStart) {
  const QString folderPath = runtime_.filePath(QStringLiteral("quillpost"));
  ASSERT_EQ(mkdir(folderPath.toLocal8Bit().constData(), 0700), 0);
  const QByteArray socketPath = (folderPath + QStringLiteral("/instance.sock")).toLocal8Bit();
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.constData(), socketPath.size() + 1);
  // bind creates the socket file, and closing the descriptor does not remove it, so the host finds
  // a file on which nobody listens.
  ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(socket);  // bound, never listened: what a crashed instance leaves

  HostFolder folder;
  const QString out = folder.file(QStringLiteral("out.txt"));
  auto host = Start(folder, {QStringLiteral("quillpost://x")}, out,
                    {QStringLiteral("QP_TEST_APP_CLOSE_WHEN_SHOWN=1")});
  EXPECT_EQ(Finish(*host), 0);
  // The link reaches this host's own library as its initial link, which shows that it started
  // normally instead of trying to hand the link over.
  EXPECT_EQ(With(Lines(out), QStringLiteral("initial ")),
            QStringList{QStringLiteral(R"({"result":"quillpost://x"})")});
}

// A runtime folder others can enter is not trusted with the instance socket.
TEST_F(LinuxHostTest, SharedRuntimeFolderIsNotUsedForHandOvers) {
  // Adds full access for others to the owner's rights from SetUp.
  QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::WriteOther |
                                             QFile::ExeOther);
  HostFolder folder;
  const QString out = folder.file(QStringLiteral("out.txt"));
  auto host = Start(folder, {}, out, {QStringLiteral("QP_TEST_APP_CLOSE_WHEN_SHOWN=1")});

  // Taking over second launches is optional: without it the host still shows its window and ends
  // normally.
  EXPECT_EQ(Finish(*host), 0);
  EXPECT_FALSE(QFile::exists(runtime_.filePath(QStringLiteral("quillpost/instance.sock"))));
  EXPECT_TRUE(host->readAllStandardError().contains("could not take second launches over"));
}

TEST_F(LinuxHostTest, UrlLauncherRefusesLocalFiles) {
  HostFolder folder;
  const QString out = folder.file(QStringLiteral("out.txt"));
  auto host = Start(folder, {}, out,
                    {QStringLiteral("QP_TEST_APP_LAUNCH=file:///usr/bin/xterm"),
                     QStringLiteral("QP_TEST_APP_CLOSE_WHEN_SHOWN=1")});
  EXPECT_EQ(Finish(*host), 0);
  // The refusal is an ordinary result of false, so the caller gets an answer and not an error.
  EXPECT_EQ(With(Lines(out), QStringLiteral("launch ")),
            QStringList{QStringLiteral(R"({"result":false})")});
}

}  // namespace
