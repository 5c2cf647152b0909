/*
 * Checks that qp::writeOwnerOnlyFile leaves exactly the given bytes in a file that group and
 * others cannot touch, and that it reports failure as a text instead of throwing. One
 * parameterised suite covers a new file, missing folders and an existing file with open
 * permissions. A second suite goes through two callers of such writes, the inbox copy and the
 * preferences, and checks that the reason ends up in the message of the exception their futures
 * carry. Each case works in a temporary folder of its own.
 */
#include "core/storage/owner_only_file.h"

#include "core/storage/inbox_cache_file.h"
#include "core/storage/preferences_store.h"

#include "helpers/await.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <functional>
#include <ostream>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Any bit shared with this mask means that someone besides the owner has access.
constexpr QFile::Permissions kNotTheOwner = QFile::ReadGroup | QFile::WriteGroup |
                                               QFile::ExeGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeOther;

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One starting situation for a write. With no value in before the target does not exist yet; with
// no madeFolders its folder is there already.
struct WriteCase {
  const char* name;
  QString path;                      // below the temporary folder
  QStringList madeFolders;           // folders the write has to make, below it too
  std::optional<QByteArray> before;  // a file already there, readable by everyone
};

// Makes GoogleTest print the case by name instead of as raw bytes. It is found through the type's
// namespace, so it has to stay beside the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnerOnlyFileWrite : public testing::TestWithParam<WriteCase> {
 protected:
  QTemporaryDir dir_;
};

// Whatever the umask and whatever mode the old file had, the new one is its owner's only.
TEST_P(OwnerOnlyFileWrite, LeavesTheBytesInAFileAndFoldersOfItsOwnerOnly) {
  const WriteCase& c = GetParam();
  const QString path = dir_.filePath(c.path);
  if (c.before) {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(*c.before);
    old.close();
    // Read and write for everyone, mode 0666 in Qt's hexadecimal digits. A write that kept the old
    // file's mode would fail the check below.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::Permissions(0x6666)));
  }
  // Would let a plain write make files 0644 and folders 0755. It is restored before the first
  // assertion that could leave the test, or later tests would inherit it.
  const mode_t previous = ::umask(022);
  const std::optional<QString> failure = qp::writeOwnerOnlyFile(path, "{\"from\":\"ada\"}");
  ::umask(previous);
  // The text after << is evaluated only when the assertion fails, and then failure holds a value,
  // so the arrow is never used on an empty optional.
  ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
  EXPECT_EQ(contentsOf(path), QByteArray("{\"from\":\"ada\"}"));
#ifndef Q_OS_WIN
  EXPECT_EQ(QFile::permissions(path) & (kNotTheOwner | QFile::ExeOwner), QFile::Permissions());
  // Guards against the opposite mistake: the owner must still be able to write the file again.
  EXPECT_TRUE(QFile::permissions(path) & QFile::WriteOwner);
  for (const QString& folder : c.madeFolders) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_EQ(QFile::permissions(dir_.filePath(folder)) & kNotTheOwner, QFile::Permissions());
  }
#endif
}

// The last row replaces 41 bytes with 14. A write that failed to shorten the file would leave the
// tail of the old text behind. The row with missing folders lists both levels, as each new folder
// must be private.
INSTANTIATE_TEST_SUITE_P(
    Places, OwnerOnlyFileWrite,
    testing::Values(WriteCase{"NewFile", u"inbox-cache.json"_s, {}, std::nullopt},
                    WriteCase{"UnderMissingFolders",
                              u"fresh/Quillpost/preferences.json"_s,
                              {u"fresh"_s, u"fresh/Quillpost"_s},
                              std::nullopt},
                    WriteCase{"OverAFileEveryoneCouldRead", u"preferences.json"_s, {},
                              QByteArray("{\"old\":true,\"longer\":\"than the new text\"}")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnerOnlyFile, AFolderThatCannotBeMadeIsTheReasonAndNothingIsWritten) {
  QTemporaryDir dir;
  // A file where the folder should be.
  QFile blocker(dir.filePath(u"data"_s));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString path = dir.filePath(u"data/preferences.json"_s);
  // The return value is the reason itself, short enough to be put in brackets by the callers
  // tested below.
  EXPECT_EQ(qp::writeOwnerOnlyFile(path, "{}"), u"cannot create its folder"_s);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(contentsOf(dir.filePath(u"data"_s)), QByteArray());
}

// The reason reaches what each file's owner reports.
struct OwnerCase {
  const char* name;
  std::function<qp::Future<void>(const QString& path)> write;
  std::string message;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnerOnlyFileOwner : public testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerOnlyFileOwner, AFailedWriteNamesTheFileAndTheReason) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath(u"data"_s));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  try {
    // await throws the error that the future carries. If it does not, the next line fails the
    // test; an exception of another type leaves the block and fails it too.
    qp::test::await(GetParam().write(dir.filePath(u"data/file.json"_s)));
    ADD_FAILURE() << "the write succeeded below a file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, OwnerOnlyFileOwner,
    testing::Values(
        OwnerCase{"InboxCopy",
                  [](const QString& path) {
                    return qp::InboxCacheFile::at(path)->write("{\"items\":[]}");
                  },
                  "could not write the inbox copy (cannot create its folder)"},
        OwnerCase{"Preferences",
                  [](const QString& path) {
                    // Opening succeeds even though the path lies below a plain file; only the
                    // write fails. The local store handle is gone when the lambda returns, before
                    // the caller awaits, and the error still has to arrive through the future.
                    auto store = qp::test::await(qp::PreferencesStore::open(path));
                    return store->setString(u"prefs.themeMode"_s, u"dark"_s);
                  },
                  "could not write the preferences (cannot create its folder)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
