/*
 * Checks the texts for file sizes and how MailPlatform opens, saves and picks files and hands
 * addresses to the system. The fixture gives it folders inside a temporary directory, a fake
 * opener that records what it is asked to open, and a launcher whose outcome each test can set.
 * Saving and picking answer only after their dialog closes, so a test starts the call, fetches the
 * dialog, accepts or rejects it, and then awaits the result. Awaiting earlier would wait for a
 * dialog that nobody closes.
 */
#include "core/files/mail_platform.h"

#include "core/storage/safe_filename.h"
#include "helpers/await.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/file_opener.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScopeGuard>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

using test::await;
using test::spinUntil;

TEST(FormatBytes, UnitsDecimalsAndHalvesAwayFromZero) {
  // The unit is chosen before rounding: 1048575 bytes are still below 1 MB, so they read 1024 KB.
  // KB have no decimals, while small MB and GB values have one: 1310720 / 1048576 = 1.25 gives 1.3
  // MB, but 12 MB has none. GB is the largest unit, so 2^41 bytes read 2048 GB.
  const std::pair<qint64, QString> cases[] = {
      {0, u"0 B"_s},
      {1023, u"1023 B"_s},
      {1024, u"1 KB"_s},
      {1536, u"2 KB"_s},
      {2560, u"3 KB"_s},  // a half goes up, not to the even neighbour
      {1048575, u"1024 KB"_s},
      {1048576, u"1.0 MB"_s},
      {1310720, u"1.3 MB"_s},
      {1572864, u"1.5 MB"_s},
      {12582912, u"12 MB"_s},
      {10380902, u"9.9 MB"_s},
      {qint64(5) << 30, u"5.0 GB"_s},
      {qint64(1) << 41, u"2048 GB"_s},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(formatBytes(bytes), text);
  }
}

class MailPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    opener = std::make_shared<os::FakeFileOpener>();
    downloads = std::make_shared<const Downloads>(
        os::AppFolders{.data = dir.filePath(u"data"_s),
                       .cache = dir.filePath(u"cache"_s),
                       .temp = dir.filePath(u"temp"_s)},
        opener);
    // The address is recorded before the launcher throws, so failed launches count too. Both
    // switches are read at each call, so a test can change them after SetUp.
    platform = std::make_unique<MailPlatform>(downloads, [this](const QUrl& url) {
      launched.append(url);
      if (launchThrows) throw std::runtime_error("no handler");
      return ready(launchAnswer);
    });
    window.resize(800, 600);
    window.show();
  }

  // The file dialog the platform opened over the window.
  QFileDialog* dialog() {
    // The dialog may need some turns of the event loop to appear. The check for visibility keeps
    // the spin going while findChild still answers a dialog that was closed before. The result is
    // null if none turns up, so callers assert it before use.
    QFileDialog* found = nullptr;
    spinUntil([&] { return (found = window.findChild<QFileDialog*>()) && found->isVisible(); });
    return found;
  }
  QStringList downloadedFiles() const {
    QStringList files;
    // Looks exactly one folder down, so a file lying directly in cache/downloads is not listed. If
    // the folder was never made, the list is empty.
    const QDir root(dir.filePath(u"cache/downloads"_s));
    for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QString& f : QDir(root.filePath(sub)).entryList(QDir::Files)) files.append(f);
    return files;
  }

  // Members are destroyed in reverse order: the window and its dialogs go first, then the
  // platform, and the temporary directory last, after everything that may use its files.
  QTemporaryDir dir;
  std::shared_ptr<os::FakeFileOpener> opener;
  std::shared_ptr<const Downloads> downloads;
  std::unique_ptr<MailPlatform> platform;
  QList<QUrl> launched;
  bool launchAnswer = true;
  bool launchThrows = false;
  QWidget window;
};

TEST_F(MailPlatformTest, OpensViewableFilesWithTheTypeOfTheirExtension) {
  // The declared type is deliberately a generic one: the opener must get application/pdf, which
  // can only come from the extension, whose case does not matter.
  const Download pdf{.bytes = "%PDF-1.7", .filename = u"Report.PDF"_s,
                     .mimeType = u"application/octet-stream"_s};
  EXPECT_EQ(await(platform->open(pdf)).kind, os::OpenResultKind::done);
  ASSERT_EQ(opener->opened.size(), 1);
  EXPECT_TRUE(opener->opened[0].endsWith(u"/Report.PDF"_s));
  EXPECT_EQ(opener->mimeTypes, QStringList{u"application/pdf"_s});
  QFile written(opener->opened[0]);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("%PDF-1.7"));
}

TEST_F(MailPlatformTest, RefusesEverythingElseWithoutWritingIt) {
  // Each file claims to be image/png, which must not help it. The last name shows as a picture,
  // but its real extension is exe.
  for (const QString& name : {u"setup.exe"_s, u"invoice.pdf.exe"_s, u"archive.zip"_s, u"README"_s,
                              u"photo\u202egpj.exe"_s}) {
    SCOPED_TRACE(name.toStdString());
    const os::OpenResult result =
        await(platform->open(Download{.bytes = "MZ", .filename = name, .mimeType = u"image/png"_s}));
    EXPECT_EQ(result, (os::OpenResult{os::OpenResultKind::permissionDenied,
                                      u"Quillpost does not open this type of file."_s}));
  }
  EXPECT_TRUE(opener->opened.isEmpty());
  EXPECT_TRUE(downloadedFiles().isEmpty());
}

// The dialogs start in the user's folders, never in the one the program was started from.
TEST_F(MailPlatformTest, DialogsStartInDownloadsForSavingAndHomeForChoosing) {
  const QString home = dir.filePath(u"home"_s);
  ASSERT_TRUE(QDir().mkpath(home + u"/Downloads"_s));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(u"started-here"_s)));
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  const QString oldCurrent = QDir::currentPath();
  // A failed ASSERT leaves the test at once, and the environment and current folder belong to the
  // whole process, so a guard puts them back on every way out.
  const auto restore = qScopeGuard([&] {
    qputenv("HOME", oldHome);
    // qgetenv answers a null array for a variable that is not set, which keeps "unset" apart from
    // "set but empty".
    if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
    QDir::setCurrent(oldCurrent);
  });
  qputenv("HOME", home.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + u"/.config"_s).toLocal8Bit());  // no user-dirs.dirs
  // The current folder is neither home nor Downloads, so a dialog opened without a start folder
  // would show up in the checks below.
  QDir::setCurrent(dir.filePath(u"started-here"_s));

  auto saving = platform->save(Download{.bytes = "x", .filename = u"a.txt"_s}, &window);
  QFileDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->directory().absolutePath(), home + u"/Downloads"_s);
  EXPECT_EQ(d->selectedFiles().value(0), home + u"/Downloads/a.txt"_s);
  d->reject();
  EXPECT_EQ(await(saving), std::nullopt);

  auto picking = platform->pickFiles(&window);
  d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->directory().absolutePath(), home);
  d->reject();
  EXPECT_TRUE(await(picking).isEmpty());

  // Without a Downloads folder a file is saved from home.
  ASSERT_TRUE(QDir(home + u"/Downloads"_s).removeRecursively());
  EXPECT_EQ(startFolder(true), home);
}

TEST_F(MailPlatformTest, SaveSuggestsTheSafeNameAndWritesAndMarksTheChosenFile) {
  // The colon becomes an underscore, and CON_notes is no device name any more, so no further
  // underscore goes in front.
  const Download download{.bytes = "hello", .filename = u"CON:notes.txt"_s,
                          .mimeType = u"text/plain"_s};
  auto saving = platform->save(download, &window);
  QFileDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
  // What the dialog proposes is the safe form of the name.
  EXPECT_EQ(d->selectedFiles().value(0).section(u'/', -1), u"CON_notes.txt"_s);
  const QString target = dir.filePath(u"chosen.txt"_s);
  // The name typed next is relative, so the folder has to be set first for it to lead to the
  // target.
  d->setDirectory(dir.path());
  d->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(u"chosen.txt"_s);  // as typed
  // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
  // dialog's own version still runs.
  static_cast<QDialog*>(d)->accept();  // as the dialog's own button does
  EXPECT_EQ(await(saving), std::optional<QString>(target));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("hello"));
  // Marked as from the Internet: on Linux that is a file nothing can run.
  EXPECT_FALSE(saved.permissions() &
               (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
}

// The dialog suggests what the name written for opening becomes: Windows takes "PRN .pdf" for
// the printer too.
TEST_F(MailPlatformTest, SaveDeviceNameGetsAnUnderscoreInFront) {
  // Runs of blanks shrink to one as well: "lpt1   .doc" is suggested as "_lpt1 .doc".
  const std::pair<QString, QString> cases[] = {
      {u"nul.txt"_s, u"_nul.txt"_s},
      {u"PRN .pdf"_s, u"_PRN .pdf"_s},
      {u"lpt1   .doc"_s, u"_lpt1 .doc"_s},
  };
  for (const auto& [name, suggested] : cases) {
    SCOPED_TRACE(name.toStdString());
    auto saving = platform->save(Download{.bytes = "x", .filename = name}, &window);
    QFileDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->selectedFiles().value(0).section(u'/', -1), suggested);
    EXPECT_TRUE(safeFilename(name).startsWith(u'_'));
    // Each dialog is closed and its result awaited before the next turn, so that dialogs do not
    // pile up on the window.
    d->reject();
    EXPECT_EQ(await(saving), std::nullopt);
  }
}

TEST_F(MailPlatformTest, CancelledSaveWritesNothing) {
  auto saving = platform->save(Download{.bytes = "x", .filename = u"a.txt"_s}, &window);
  QFileDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  // A file is selected before the cancel, so the test shows that the choice alone does not write
  // anything.
  d->selectFile(dir.filePath(u"a.txt"_s));
  d->reject();
  EXPECT_EQ(await(saving), std::nullopt);
  EXPECT_FALSE(QFile::exists(dir.filePath(u"a.txt"_s)));
}

TEST_F(MailPlatformTest, PickFilesAnswersNamesSizesAndReaders) {
  const QString first = dir.filePath(u"one.txt"_s);
  const QString second = dir.filePath(u"two.bin"_s);
  for (const auto& [path, bytes] : {std::pair{first, QByteArray("12345")},
                                    std::pair{second, QByteArray(3000, 'b')}}) {
    // The file object closes at the end of each turn, so the full 5 and 3000 bytes are on disk
    // before the dialog is used.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  auto picking = platform->pickFiles(&window);
  QFileDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
  d->setDirectory(dir.path());
  // QFileDialog takes several names from one text when each stands in quotes.
  d->selectFile(u"\"one.txt\" \"two.bin\""_s);
  static_cast<QDialog*>(d)->accept();  // as the dialog's own button does
  const QList<PickedFile> files = await(picking);
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].name, u"one.txt"_s);
  EXPECT_EQ(files[0].size, 5);
  EXPECT_EQ(files[1].name, u"two.bin"_s);
  EXPECT_EQ(files[1].size, 3000);
  EXPECT_EQ(files[0].open()->readAll(), QByteArray("12345"));

  auto cancelled = platform->pickFiles(&window);
  QFileDialog* again = nullptr;
  // The first dialog may still be a hidden child of the window, so all of them are searched for
  // the visible one.
  ASSERT_TRUE(spinUntil([&] {
    for (QFileDialog* f : window.findChildren<QFileDialog*>())
      if (f->isVisible()) again = f;
    return again != nullptr;
  }));
  again->reject();
  // A cancelled pick is an empty list, whereas a cancelled save is nullopt.
  EXPECT_TRUE(await(cancelled).isEmpty());
}

TEST_F(MailPlatformTest, OpenExternallyAnswersWhetherTheSystemTookTheAddress) {
  EXPECT_TRUE(await(platform->openExternally(QUrl(u"https://example.com/u"_s))));
  launchAnswer = false;
  EXPECT_FALSE(await(platform->openExternally(QUrl(u"https://example.com/v"_s))));
  // A launcher that throws counts as an address not taken: the exception must not reach the
  // caller. The count of three below shows that each call got as far as the launcher.
  launchThrows = true;
  EXPECT_FALSE(await(platform->openExternally(QUrl(u"https://example.com/w"_s))));
  EXPECT_EQ(launched.size(), 3);
}

}  // namespace
}  // namespace qp
