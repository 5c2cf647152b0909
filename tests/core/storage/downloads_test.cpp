/*
 * Checks how downloads are named, saved, marked, opened and cleared away, and how the preferences
 * file is closed to other users. The name tests are plain table loops and a parameterised suite
 * over qp::safeFilename. The DownloadsTest cases build a Downloads over folders below a temporary
 * root, with a fake opener and a clock the test can set, then await its futures and inspect the
 * real files on disk. A save makes a subfolder named by the clock and puts the file in it; opening
 * saves first and then calls the opener; cleanup empties the downloads folder and afterwards
 * clears matching folders from the temporary one.
 */
#include "core/storage/downloads.h"

#include "core/storage/safe_filename.h"

#include "../../platform/os/log_capture.h"
#include "../../platform/os/qt_printers.h"
#include "helpers/await.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using qp::Downloads;
using qp::test::await;

namespace {

TEST(SafeFilename, ReplacesForbiddenCharactersAndLeadingDots) {
  // Forbidden characters become one "_" each, while dots and blanks at the front are dropped. For
  // "../../etc/passwd" the first ".." goes, each "/" turns into "_", and the inner ".." may stay
  // because it is no longer a path part: "_.._etc_passwd". A name with nothing left becomes
  // "download", so the result is never empty here.
  const std::pair<QString, QString> cases[] = {
      {u"report.pdf"_s, u"report.pdf"_s},
      {u"..\\evil.exe"_s, u"_evil.exe"_s},
      {u"a:b?c.txt"_s, u"a_b_c.txt"_s},
      {u"a<>b"_s, u"a__b"_s},
      {u"x/y|z*\"q\".doc"_s, u"x_y_z__q_.doc"_s},
      {u"tab\there\x01.txt"_s, u"tab_here_.txt"_s},
      {u"...hidden"_s, u"hidden"_s},
      {u"...."_s, u"download"_s},
      {u"   "_s, u"download"_s},
      {u""_s, u"download"_s},
      {u"  name.txt  "_s, u"name.txt"_s},
      {u"../../etc/passwd"_s, u"_.._etc_passwd"_s},
      {u"inner.dots..ok"_s, u"inner.dots..ok"_s},
      {u"Grüße.pdf"_s, u"Grüße.pdf"_s},
      // Blanks before the dots must not leave "." or "..", which name folders.
      {u" .. "_s, u"download"_s},
      {u" .x"_s, u"x"_s},
  };
  for (const auto& [name, expected] : cases) {
    // Names the input in the failure message, since every row fails at the same line.
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(qp::safeFilename(name), expected);
  }
}

// One row of the length suite. The name becomes part of the test's name, so it has to be unique
// and made of letters and digits.
struct LengthCase {
  const char* name;
  QString filename;
  QString expected;
};

// Holds no state; TEST_P needs a fixture class that carries the parameter type.
class SafeFilenameLength : public testing::TestWithParam<LengthCase> {};

// Cut to 255 bytes of UTF-8 at whole characters, the extension kept.
TEST_P(SafeFilenameLength, FitsWhatTheFileSystemTakes) {
  const LengthCase& c = GetParam();
  const QString safe = qp::safeFilename(c.filename);
  EXPECT_EQ(safe, c.expected);
  // The limit is in bytes, not in characters: 85 characters of three bytes already fill it.
  EXPECT_LE(safe.toUtf8().size(), 255);
  EXPECT_FALSE(safe.toUtf8().contains("\xEF\xBF\xBD"));  // no character split into U+FFFD
}

// UTF-16 stores it as a surrogate pair, so a cut counted in code units could leave half of it
// behind.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, two code units

// The ASCII rows meet the limit exactly: 251 letters and the four bytes of ".txt" are 255. In the
// device row "_con." takes 5 bytes and leaves 250 for the rest. In the last row the 30 letters
// after the dot are cut like any other text: 240 + 1 + 14 = 255.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeFilenameLength,
    testing::Values(
        LengthCase{"AsciiAtTheLimit", QString(251, u'a') + u".txt"_s,
                   QString(251, u'a') + u".txt"_s},
        LengthCase{"AsciiPastTheLimit", QString(300, u'a') + u".txt"_s,
                   QString(251, u'a') + u".txt"_s},
        // 83 characters of three bytes and ".txt": 253 bytes; one more would be 256.
        LengthCase{"Cjk", QString(300, QChar(0x6587)) + u".txt"_s,
                   QString(83, QChar(0x6587)) + u".txt"_s},
        // 62 emoji of four bytes and ".txt": 252 bytes; the 63rd would be cut in half.
        LengthCase{"Emoji", kEmoji.repeated(100) + u".txt"_s, kEmoji.repeated(62) + u".txt"_s},
        LengthCase{"NoExtension", QString(300, QChar(0x6587)), QString(85, QChar(0x6587))},
        // The "_" before a device name counts too.
        LengthCase{"DeviceName", u"con."_s + QString(300, u'a'), u"_con."_s + QString(250, u'a')},
        // An extension part longer than 20 code units is no extension.
        LengthCase{"LongExtension", QString(240, u'a') + u"."_s + QString(30, u'b'),
                   QString(240, u'a') + u"."_s + QString(14, u'b')}),
    [](const auto& info) { return std::string(info.param.name); });

// Names a reader or Windows would read otherwise than the name we checked.
TEST(SafeFilename, DropsInvisibleCharactersAndWhatWindowsTrims) {
  const std::pair<QString, QString> cases[] = {
      // A right-to-left override shows "invoice\u202efdp.exe" as "invoiceexe.pdf".
      {u"invoice\u202efdp.exe"_s, u"invoicefdp.exe"_s},
      {u"a\u2066b\u2069\u200e\u200f\u061c.txt"_s, u"ab.txt"_s},
      {u"del\u007f.txt"_s, u"del.txt"_s},
      {u"next\u0085line.txt"_s, u"nextline.txt"_s},
      {u"zero\u200bwidth\ufeff.txt"_s, u"zerowidth.txt"_s},
      {u"two\u2028lines.txt"_s, u"twolines.txt"_s},
      {u"tag\U000E0041.txt"_s, u"tag.txt"_s},  // a format character beyond the first plane
      {u"emoji\U0001F600.txt"_s, u"emoji\U0001F600.txt"_s},
      {u"\u202e"_s, u"download"_s},
      // Windows drops trailing dots and blanks.
      {u"evil.exe. ."_s, u"evil.exe"_s},
      {u"evil.exe\u202e. "_s, u"evil.exe"_s},
      {u"name..."_s, u"name"_s},
      // Device names, alone or before an extension, in any case.
      {u"CON.txt"_s, u"_CON.txt"_s},
      {u"nul"_s, u"_nul"_s},
      {u"aux.tar.gz"_s, u"_aux.tar.gz"_s},
      {u"Com1.log"_s, u"_Com1.log"_s},
      {u"lpt9"_s, u"_lpt9"_s},
      {u"com\u00b9.txt"_s, u"_com\u00b9.txt"_s},
      {u"conin$"_s, u"_conin$"_s},
      {u"nul .txt"_s, u"_nul .txt"_s},
      {u"console.txt"_s, u"console.txt"_s},
      {u"com10.txt"_s, u"com10.txt"_s},
      {u"my con.txt"_s, u"my con.txt"_s},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(qp::safeFilename(name), expected);
  }
}

// The attachment as the tests hand it to Downloads. Saving is tested with an empty mimeType; the
// opening tests fill it in, because the opener receives it.
struct Bytes {
  QByteArray bytes;
  QString filename;
  QString mimeType;
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty root, a fresh
// opener and the clock at its first value. The root and all below it are deleted when the fixture
// goes.
class DownloadsTest : public testing::Test {
 protected:
  // Only the temporary folder is created. The cache folder and two of its parents are left missing
  // on purpose, so that the code under test has to make them.
  void SetUp() override {
    folders_ = {.data = root_.filePath(u"data"_s),
                .cache = root_.filePath(u"cache/deep/Quillpost"_s),
                .temp = root_.filePath(u"tmp"_s)};
    ASSERT_TRUE(QDir().mkpath(folders_.temp));
    opener_ = std::make_shared<qp::os::FakeFileOpener>();
  }

  // Builds a store over the test's folders and the shared fake opener. A test may set some options
  // and leave the clock out; it then gets the fixture's clock.
  Downloads downloads(Downloads::Options options = {}) {
    // Captures the fixture and not the value, so changing now_ also moves the clock of a store
    // that exists already. The store must therefore not outlive the fixture.
    if (!options.nowMicros) options.nowMicros = [this] { return now_; };
    return Downloads(folders_, opener_, std::move(options));
  }
  QString downloadsFolder() const { return folders_.cache + u"/downloads"_s; }

  // Makes missing parent folders first. The assertion leaves only this helper, not the calling
  // test, though the test is still marked as failed. The file is flushed and closed when it goes
  // out of scope.
  static void makeFile(const QString& path, const QByteArray& contents = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
  }
  // A file that cannot be opened reads as empty, so comparing with a text that is not empty also
  // proves that the file exists.
  static QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Hidden entries are listed too, otherwise a leftover such as ".hidden" would go unnoticed. The
  // order is by name with capitals before small letters, which the expected lists rely on.
  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  }

  QTemporaryDir root_;
  qp::os::AppFolders folders_;
  std::shared_ptr<qp::os::FakeFileOpener> opener_;
  // Microseconds since the epoch, 2024-05-01 09:30:00.123456 UTC. The same digits name the
  // subfolder of a save. It stands still until a test moves it.
  qint64 now_ = 1714555800123456;
};

// Used as a mask: a path is private to its owner when its permissions and this mask have no bit in
// common.
constexpr QFile::Permissions kGroupAndOthers = QFile::ReadGroup | QFile::WriteGroup |
                                               QFile::ExeGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeOther;

TEST_F(DownloadsTest, TheFolderIsMadeWithItsParentsAndOnlyForItsOwner) {
  // With this umask a plain mkdir would give 0755, readable by all, so the check below fails
  // unless the code sets the mode itself. The umask belongs to the whole process and has to be put
  // back.
  const mode_t previous = ::umask(022);
  // The temporary store lives until the end of the full expression, so it is still there while
  // await runs. The same holds for the other one-line calls in this suite.
  const QString made = await(downloads().downloadsDirectory());
  ::umask(previous);
  EXPECT_EQ(made, downloadsFolder());
  EXPECT_TRUE(QFileInfo(downloadsFolder()).isDir());
  // The cache folder and the parents made for it too, not only the downloads folder.
  for (const QString& folder : {downloadsFolder(), folders_.cache, root_.filePath(u"cache"_s)}) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_EQ(QFile::permissions(folder) & kGroupAndOthers, QFile::Permissions());
  }
}

// A name of 300 CJK characters is 900 bytes of UTF-8, past what Linux takes for a name.
TEST_F(DownloadsTest, ALongNameIsCutToWhatTheFileSystemTakes) {
  const QString path =
      await(downloads().writeDownload(Bytes{"text", QString(300, QChar(0x6587)) + u".txt"_s, {}}));
  EXPECT_EQ(contentsOf(path), QByteArray("text"));
  const QString name = QFileInfo(path).fileName();
  EXPECT_TRUE(name.endsWith(u".txt"_s)) << name.toStdString();
  EXPECT_LE(name.toUtf8().size(), 255);
  // A single subfolder shows that the save left no second attempt or stray file next to it.
  EXPECT_EQ(entries(downloadsFolder()), QStringList{u"1714555800123456"_s});
}

TEST_F(DownloadsTest, AFileGoesIntoASubfolderNamedByTheMicrosecondUnderItsSafeName) {
  const QString path =
      await(downloads().writeDownload(Bytes{"%PDF-1.7\n\0binary", u"..\\Q3:report?.pdf"_s, {}}));
  const QString subfolder = downloadsFolder() + u"/1714555800123456"_s;
  // The leading dots are dropped, then the backslash, the colon and the question mark each become
  // "_".
  EXPECT_EQ(path, subfolder + u"/_Q3_report_.pdf"_s);
  EXPECT_EQ(contentsOf(path), QByteArray("%PDF-1.7\n\0binary"));
  // The file may not be executable even for its owner. The subfolder is not held to that, since a
  // folder needs the execute bit to be entered.
  EXPECT_EQ(QFile::permissions(path) & (kGroupAndOthers | QFile::ExeOwner), QFile::Permissions());
  EXPECT_EQ(QFile::permissions(subfolder) & kGroupAndOthers, QFile::Permissions());
}

// The clock stands still, so both saves ask for the name ending in 456. That one is taken, so the
// first save goes to 457 and the second to 458. A folder that already exists is never reused, and
// the file in it keeps its contents.
TEST_F(DownloadsTest, SavesInTheSameMicrosecondGetFoldersOfTheirOwn) {
  // One folder of that name is there already, made by someone else.
  ASSERT_TRUE(QDir().mkpath(downloadsFolder() + u"/1714555800123456"_s));
  makeFile(downloadsFolder() + u"/1714555800123456/a.txt"_s, "theirs");
  auto store = downloads();
  const QString first = await(store.writeDownload(Bytes{"one", u"a.txt"_s, {}}));
  const QString second = await(store.writeDownload(Bytes{"two", u"a.txt"_s, {}}));
  EXPECT_EQ(first, downloadsFolder() + u"/1714555800123457/a.txt"_s);
  EXPECT_EQ(second, downloadsFolder() + u"/1714555800123458/a.txt"_s);
  EXPECT_EQ(contentsOf(first), "one");
  EXPECT_EQ(contentsOf(second), "two");
  EXPECT_EQ(contentsOf(downloadsFolder() + u"/1714555800123456/a.txt"_s), "theirs");
}

TEST_F(DownloadsTest, TheSavedFileIsMarkedAsComingFromTheInternet) {
  // Setting the platform runs the Windows way of marking on whatever system runs the test. On NTFS
  // the suffix names an alternate data stream; on a file system that allows colons it is an
  // ordinary file beside the download, which is what the next line reads.
  const QString path = await(downloads({.platform = qp::os::Platform::windows})
                                 .writeDownload(Bytes{"MZ", u"setup.exe"_s, {}}));
  EXPECT_EQ(contentsOf(path + u":Zone.Identifier"_s), "[ZoneTransfer]\r\nZoneId=3\r\n");
}

TEST_F(DownloadsTest, AFailedMarkIsLoggedButTheFileIsStillSaved) {
  qp::test::LogCapture log;
  // Stands in for running an outside command. It reports the error through a failed future instead
  // of throwing it.
  auto failing = [](const QString&, const QStringList&) {
    return qp::failed<int>(std::make_exception_ptr(std::runtime_error("no xattr")));
  };
  const QString path = await(downloads({.platform = qp::os::Platform::macos, .run = failing})
                                 .writeDownload(Bytes{"data", u"a.bin"_s, {}}));
  // The mark is an extra: its failure costs one log line, while the save still succeeds and
  // returns the path.
  EXPECT_EQ(contentsOf(path), "data");
  EXPECT_EQ(log.count(u"Quillpost: could not protect the saved file ("_s), 1);
}

TEST_F(DownloadsTest, AFolderThatCannotBeMadeFailsTheSave) {
  // A folder cannot be made below a plain file, so this fails for root as well, where taking away
  // permissions would not.
  makeFile(root_.filePath(u"cache"_s));  // a file where the cache folder should be
  EXPECT_THROW(await(downloads().writeDownload(Bytes{"x", u"a.txt"_s, {}})), std::runtime_error);
}

TEST_F(DownloadsTest, OpenSavesThenHandsTheFileAndMediaTypeToTheOpener) {
  // Any result but success will do here. It has to come back unchanged as a value: a missing
  // application is not an error that throws.
  opener_->result = {qp::os::OpenResultKind::noApplication, u"no application"_s};
  const auto result =
      await(downloads().openDownload(Bytes{"x", u"notes.md"_s, u"text/markdown"_s}));
  EXPECT_EQ(result, opener_->result);
  ASSERT_EQ(opener_->opened.size(), 1);
  EXPECT_EQ(opener_->opened[0], downloadsFolder() + u"/1714555800123456/notes.md"_s);
  EXPECT_EQ(opener_->mimeTypes, QStringList{u"text/markdown"_s});
  // The file must outlast the call, because the application that opens it reads it later.
  EXPECT_TRUE(QFile::exists(opener_->opened[0]));
}

TEST_F(DownloadsTest, AFailedSaveOpensNothing) {
  makeFile(root_.filePath(u"cache"_s));
  EXPECT_THROW(await(downloads().openDownload(Bytes{"x", u"a.txt"_s, u"text/plain"_s})),
               std::runtime_error);
  // The save comes first, and its error ends the call before the opener is reached.
  EXPECT_TRUE(opener_->opened.isEmpty());
}

TEST_F(DownloadsTest, CleanUpEmptiesTheFolderButKeepsIt) {
  auto store = downloads();
  await(store.writeDownload(Bytes{"a", u"a.txt"_s, {}}));
  // Puts the second save in a folder of its own, ending in 466 where the first ends in 456.
  now_ += 10;
  await(store.writeDownload(Bytes{"b", u"b.txt"_s, {}}));
  // Things Downloads did not make itself go too: a loose file, a hidden one and a nested folder.
  // Everything in the downloads folder counts as disposable.
  makeFile(downloadsFolder() + u"/by-hand.txt"_s);
  makeFile(downloadsFolder() + u"/.hidden"_s);
  makeFile(downloadsFolder() + u"/nested/deeper/c.txt"_s);

  await(store.cleanUpDownloads());
  EXPECT_TRUE(QFileInfo(downloadsFolder()).isDir());
  EXPECT_EQ(entries(downloadsFolder()), QStringList());
}

TEST_F(DownloadsTest, CleanUpRemovesOnlyOldQuillpostFoldersFromTheTemporaryFolder) {
  // Only "quillpost-" followed by nothing but digits matches, here the first two names. A letter
  // among the digits, no digits at all, another prefix or a capital Q keeps a folder.
  for (const char* folder : {"quillpost-1", "quillpost-1714555800", "quillpost-12a", "quillpost-",
                             "quillpost-x1", "other-123", "Quillpost-5"}) {
    ASSERT_TRUE(QDir(folders_.temp).mkpath(QString::fromLatin1(folder)));
  }
  // Gives the matching folder contents, so removing it has to work through its subfolders.
  makeFile(folders_.temp + u"/quillpost-1/inside/a.txt"_s);
  makeFile(folders_.temp + u"/quillpost-99"_s);  // a file, not a folder
  await(downloads().cleanUpDownloads());
  EXPECT_EQ(entries(folders_.temp),
            (QStringList{u"Quillpost-5"_s, u"other-123"_s, u"quillpost-"_s, u"quillpost-12a"_s,
                         u"quillpost-99"_s, u"quillpost-x1"_s}));
}

TEST_F(DownloadsTest, CleanUpLeavesAnotherUsersFolderOfThatName) {
  // Root is also what makes the test telling: root could delete the folder, so it survives only
  // because its owner is checked.
  if (::getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const QString theirs = folders_.temp + u"/quillpost-1000"_s;
  makeFile(theirs + u"/instance.sock"_s);
  ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
  await(downloads().cleanUpDownloads());
  EXPECT_TRUE(QFile::exists(theirs + u"/instance.sock"_s));
}

// Both cleanup phases meet a link to a folder outside. In the downloads folder the link itself
// must go while its target stays whole; for the one in the temporary folder only the target is
// checked.
TEST_F(DownloadsTest, CleanUpNeverFollowsALinkOutOfItsFolders) {
  const QString precious = root_.filePath(u"precious"_s);
  makeFile(precious + u"/keep.txt"_s);
  ASSERT_TRUE(QDir().mkpath(downloadsFolder()));
  ASSERT_TRUE(QFile::link(precious, downloadsFolder() + u"/link"_s));
  ASSERT_TRUE(QFile::link(precious, folders_.temp + u"/quillpost-42"_s));

  await(downloads().cleanUpDownloads());
  EXPECT_TRUE(QFile::exists(precious + u"/keep.txt"_s));
  EXPECT_EQ(entries(downloadsFolder()), QStringList());
}

TEST_F(DownloadsTest, ALockedFileIsSkippedAndTheOtherSubfoldersStillGo) {
  auto store = downloads();
  const QString locked = await(store.writeDownload(Bytes{"a", u"locked.txt"_s, {}}));
  // A step of the clock for each save gives the three files folders ending in 456, 457 and 458.
  // The locked one is in the first, the one expected to remain.
  now_ += 1;
  await(store.writeDownload(Bytes{"b", u"b.txt"_s, {}}));
  now_ += 1;
  await(store.writeDownload(Bytes{"c", u"c.txt"_s, {}}));
  // An immutable file stands in for one that another program holds open.
  if (QProcess::execute(u"chattr"_s, {u"+i"_s, locked}) != 0) {
    GTEST_SKIP() << "chattr +i is not available here";
  }
  await(store.cleanUpDownloads());
  // Has to come before the checks and the end of the test, or the temporary root could not be
  // deleted.
  QProcess::execute(u"chattr"_s, {u"-i"_s, locked});

  EXPECT_EQ(entries(downloadsFolder()), QStringList{u"1714555800123456"_s});
  EXPECT_TRUE(QFile::exists(locked));
}

TEST_F(DownloadsTest, CleanUpNeverFailsAndItsSecondPhaseRunsAfterAFailedFirst) {
  // Makes the first phase fail, while the temporary folder still holds something for the second
  // phase to remove. The caller sees no error, just one log line.
  makeFile(root_.filePath(u"cache"_s));  // the downloads folder cannot exist
  ASSERT_TRUE(QDir(folders_.temp).mkpath(u"quillpost-7"_s));
  qp::test::LogCapture log;
  EXPECT_NO_THROW(await(downloads().cleanUpDownloads()));
  EXPECT_EQ(log.count(u"Quillpost: could not clean up downloads ("_s), 1);
  EXPECT_FALSE(QFile::exists(folders_.temp + u"/quillpost-7"_s));
}

TEST(ProtectPreferencesFile, RestrictsTheFileToItsOwner) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"preferences.json"_s);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Qt keeps permissions as hexadecimal digits for owner, user, group and others. A 6 is read and
  // write, so this is mode 0666 and gives the call something to take away.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::Permissions(0x6666)));
  await(qp::protectPreferencesFile(path));
  EXPECT_EQ(QFile::permissions(path) & kGroupAndOthers, QFile::Permissions());

  QString changed;
  int mode = 0;
  // This form takes the function that changes the mode, so the test sees exactly what is asked
  // for: the same path and octal 0600. The lambda writes to locals by reference, which is fine
  // because await ends before they do.
  await(qp::protectPreferencesFile(path, [&](const QString& p, int m) {
    changed = p;
    mode = m;
    return qp::ready();
  }));
  EXPECT_EQ(changed, path);
  EXPECT_EQ(mode, 0600);
}

}  // namespace
