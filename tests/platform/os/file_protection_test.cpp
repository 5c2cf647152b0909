/*
 * Checks what is done to a freshly saved file on each platform, and that a failure there is logged
 * instead of reaching the caller. The platform is an argument, so the Windows, Linux and macOS
 * branches are all tested on one machine. A command runner is passed in too: most tests give one
 * that records or fakes the command, and one leaves it out to run the real chmod. The SetFileMode
 * tests at the end work on real permissions, and there a failure does throw.
 */
#include "platform/os/file_protection.h"

#include "helpers/await.h"
#include "platform/async/run_later.h"
#include "log_capture.h"
#include "qt_printers.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using qp::os::Platform;
using qp::os::protectSavedFile;
using qp::test::await;

namespace {

// Qt keeps separate flags for the owner and the current user, so both are needed to cover the
// execute bits.
constexpr QFile::Permissions kAllExecute =
    QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

// A saved file in a temporary folder, and a command runner that records instead of running.
class SavedFile : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.filePath(u"report.pdf"_s);
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.7");
  }

  void setPermissions(QFile::Permissions permissions) {
    ASSERT_TRUE(QFile::setPermissions(path_, permissions));
  }

  // The runner captures this, so it must not be used after the fixture is gone. It stores the
  // program name first and then its arguments, and answers at once with the given exit code.
  qp::os::CommandRunner recorder(int exitCode = 0) {
    return [this, exitCode](const QString& program, const QStringList& args) {
      commands_.append(QStringList{program} + args);
      return qp::ready(exitCode);
    };
  }

  QTemporaryDir dir_;
  QString path_;
  QList<QStringList> commands_;
};

TEST_F(SavedFile, OnWindowsTheZoneIdentifierStreamHoldsExactlyTheInternetZone) {
  await(protectSavedFile(path_, Platform::windows, recorder()));
  // Without NTFS streams the stream is a sibling file of that name, as under wine.
  QFile stream(path_ + u":Zone.Identifier"_s);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  // The comparison is byte for byte, including the CRLF after both lines.
  EXPECT_EQ(stream.readAll(), QByteArray("[ZoneTransfer]\r\nZoneId=3\r\n"));
  EXPECT_TRUE(commands_.isEmpty());
}

TEST_F(SavedFile, OnLinuxExecuteBitsAreClearedAndNothingElse) {
  struct Case {
    QFile::Permissions permissions;
    bool expectChmod;
  };
  // No execute bit is set here, so the first case expects no command; the others add owner, group
  // or other execute in turn, and each alone must be enough to call for chmod.
  const QFile::Permissions rw =
      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  const Case cases[] = {
      {rw, false},
      {rw | QFile::ExeOwner | QFile::ExeUser, true},
      {rw | QFile::ExeGroup, true},
      {rw | QFile::ExeOther, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.permissions));
    // The record is kept by the fixture across the loop, so commands of the previous case would
    // otherwise be counted again.
    commands_.clear();
    setPermissions(c.permissions);
    await(protectSavedFile(path_, Platform::linux, recorder()));
    const QList<QStringList> expected =
        c.expectChmod ? QList<QStringList>{{u"chmod"_s, u"a-x"_s, path_}} : QList<QStringList>{};
    EXPECT_EQ(commands_, expected);
  }
}

TEST_F(SavedFile, TheRealChmodRemovesEveryExecuteBit) {
  setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                 kAllExecute);
  // Without a third argument the default runner is used, so this changes the file on disk.
  await(protectSavedFile(path_, Platform::linux));
  EXPECT_EQ(QFile::permissions(path_) & kAllExecute, QFile::Permissions());
  EXPECT_TRUE(QFile::permissions(path_) & QFile::ReadOwner);
}

TEST_F(SavedFile, AFolderIsNotAFileToChange) {
  const QString folder = dir_.filePath(u"sub"_s);
  // A new folder normally has execute bits, which would call for chmod if it were treated like a
  // file.
  ASSERT_TRUE(QDir().mkdir(folder));
  await(protectSavedFile(folder, Platform::linux, recorder()));
  EXPECT_TRUE(commands_.isEmpty());
}

TEST_F(SavedFile, OnMacosTheFileIsAlsoQuarantined) {
  setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  await(protectSavedFile(path_, Platform::macos, recorder()));
  // Stops the test before the indexing below could run past the end. The order counts as well:
  // chmod first, then xattr.
  ASSERT_EQ(commands_.size(), 2);
  EXPECT_EQ(commands_[0], (QStringList{u"chmod"_s, u"a-x"_s, path_}));
  ASSERT_EQ(commands_[1].size(), 5);
  EXPECT_EQ(commands_[1].mid(0, 3), (QStringList{u"xattr"_s, u"-w"_s, u"com.apple.quarantine"_s}));
  // The second field is matched as any lower-case hexadecimal number because its value is not
  // fixed; the other fields must match exactly.
  EXPECT_TRUE(
      QRegularExpression(u"^0081;[0-9a-f]+;Quillpost;$"_s).match(commands_[1][3]).hasMatch())
      << commands_[1][3].toStdString();
  EXPECT_EQ(commands_[1][4], path_);
}

TEST_F(SavedFile, OtherPlatformsLeaveTheFileAlone) {
  // The execute bit is set on purpose: with it, Linux would run chmod, so the empty record shows
  // that the platform made the difference.
  setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  await(protectSavedFile(path_, Platform::other, recorder()));
  EXPECT_TRUE(commands_.isEmpty());
  EXPECT_FALSE(QFile::exists(path_ + u":Zone.Identifier"_s));
}

TEST_F(SavedFile, AFailureIsLoggedAndNeverFailsTheCaller) {
  struct Case {
    const char* name;
    QString path;
    qp::os::CommandRunner run;
  };
  // With no execute bit there would be no command to run, and the first two cases would have
  // nothing to fail.
  setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  const Case cases[] = {
      {"chmod exits with an error", path_, recorder(1)},
      {"the runner cannot start", path_,
       [](const QString&, const QStringList&) {
         // The future itself fails here, unlike the first case, where the command runs and answers
         // 1.
         return qp::failed<int>(std::make_exception_ptr(std::runtime_error("no such program")));
       }},
      {"the file is gone", path_ + u".gone"_s, recorder()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case starts its count at zero, so exactly one line must come from
    // this case.
    qp::test::LogCapture log;
    EXPECT_NO_THROW(await(protectSavedFile(c.path, Platform::linux, c.run)));
    EXPECT_EQ(log.count(u"Quillpost: could not protect the saved file ("_s), 1);
  }
  EXPECT_TRUE(QFile::exists(path_));
}

// The command's name and arguments must outlive the caller's expression: the runner answers
// on a later turn, after the temporaries that named the command are gone.
TEST_F(SavedFile, AFailedCommandIsNamedInTheLogAfterTheRunnerAnswersLater) {
  setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  // The command named here is the one that fails. For macOS chmod therefore succeeds first, and
  // the log must name xattr. Neither run changes the file, so the execute bit is still there for
  // the second one.
  for (const auto& [platform, command] : {std::pair{Platform::linux, u"chmod"_s},
                                          std::pair{Platform::macos, u"xattr"_s}}) {
    SCOPED_TRACE(command.toStdString());
    QStringList seen;
    auto later = [&seen, command](const QString& program, const QStringList& args) {
      seen = QStringList{program} + args;
      qp::Promise<int> answer;
      // The queued call owns a copy of the promise, which keeps it alive after this function has
      // returned its future.
      qp::runLater([answer, fail = program == command]() mutable { answer.resolve(fail ? 1 : 0); });
      return answer.future();
    };
    qp::test::LogCapture log;
    await(protectSavedFile(path_, platform, later));
    EXPECT_EQ(log.count(u"Quillpost: could not protect the saved file ("_s + command +
                        u" exited with 1)"_s),
              1)
        << log.lines().join(u'\n').toStdString();
    // Each command overwrites the record, so this also shows that the failing command was the last
    // to run.
    EXPECT_EQ(seen.value(0), command);
    EXPECT_EQ(seen.last(), path_);
  }
}

TEST(SetFileMode, SetsExactlyTheGivenBits) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"prefs.json"_s);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Qt's flags are hexadecimal digits for owner, user, group and other, so 0x7777 grants
  // everything. The mode passed below is an octal Unix mode, where 0600 is read and write for the
  // owner.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::Permissions(0x7777)));

  await(qp::os::setFileMode(path, 0600));
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  // Starting from full permissions, this shows that bits are taken away; the next check shows that
  // the two wanted ones remain.
  EXPECT_EQ(QFile::permissions(path) & (others | QFile::ExeOwner), QFile::Permissions());
  EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner),
            QFile::ReadOwner | QFile::WriteOwner);
}

TEST(SetFileMode, FailsForAMissingFile) {
  QTemporaryDir dir;
  EXPECT_THROW(await(qp::os::setFileMode(dir.filePath(u"missing"_s), 0600)), std::runtime_error);
}

}  // namespace
