// The Windows adapters of platform/os as the program uses them, under wine. Wine keeps a
// "Zone.Identifier" stream as a sibling file and binds DPAPI to no real logon secret; what only
// a real Windows machine shows is listed in README.md.
#include "platform/async/fake_timer_service.h"
#include "platform/os/date_formatter.h"
#include "platform/os/dpapi_secure_storage.h"
#include "platform/os/file_opener.h"
#include "platform/os/file_protection.h"
#include "platform/os/secure_storage.h"
#include "platform/os/url_launcher.h"
#include "platform/os/win/dpapi_file_store.h"

#include "helpers/await.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace qp::os {
namespace {

using test::await;

// A file that cannot be opened gives a marker text, so that a failed comparison shows it apart
// from an empty file.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE needs a function that returns void. A failed open ends this helper and marks the
// test as failed, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

std::wstring native(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}

// Each test gets a fixture object of its own and so a fresh, empty folder, which is deleted with
// its contents when the test ends.
class WindowsAdapters : public testing::Test {
 protected:
  QString file(const QString& name) const { return folder_.filePath(name); }
  QTemporaryDir folder_;
};

TEST_F(WindowsAdapters, TheSecureStoreIsTheDpapiFile) {
  EXPECT_NE(dynamic_cast<DpapiSecureStorage*>(createSecureStorage().get()), nullptr);
  // Only the end of the path is compared, since the part before it depends on the user's profile.
  const std::wstring path = DpapiFileStore::defaultPath();
  EXPECT_NE(QString::fromStdWString(path).indexOf(u"\\Quillpost\\secure-storage.dat"), -1)
      << QString::fromStdWString(path).toStdString();
}

TEST_F(WindowsAdapters, SecureStoreKeepsTextAcrossInstances) {
  // Nothing has made the folder "store" yet, so the first write has to create it along with the
  // file.
  const QString path = file(QStringLiteral("store\\secure.dat"));
  const QString session = QStringLiteral(R"({"serverUrl":"https://mail.example","token":"t"})");
  {
    // This instance is gone before the next one opens the path, so the values read below can come
    // only from the file.
    DpapiSecureStorage storage(native(path));
    await(storage.write(QStringLiteral("quillpost.session"), session));
    // The last character lies outside the 16-bit range and takes two QChars, so this also checks
    // that no surrogate pair is split or lost on the way through the file.
    await(storage.write(QStringLiteral("other"), QStringLiteral("Gr\u00fc\u00dfe \U0001F4EE")));
  }
  DpapiSecureStorage reopened(native(path));
  EXPECT_EQ(await(reopened.read(QStringLiteral("quillpost.session"))), session);
  EXPECT_EQ(await(reopened.read(QStringLiteral("other"))),
            QStringLiteral("Gr\u00fc\u00dfe \U0001F4EE"));
  // A key that was never written reads as nullopt and not as a failure; a removed key, further
  // down, looks the same.
  EXPECT_EQ(await(reopened.read(QStringLiteral("absent"))), std::nullopt);
  EXPECT_EQ(readFile(path).indexOf("mail.example"), -1);  // encrypted, not plain text

  await(reopened.remove(QStringLiteral("quillpost.session")));
  EXPECT_EQ(await(reopened.read(QStringLiteral("quillpost.session"))), std::nullopt);
}

// A session file that no longer decrypts fails the start's restore, and then neither blocks the
// next sign-in's save nor survives a sign-out; each says so in one log line.
TEST_F(WindowsAdapters, AnUndecryptableStoreIsReplacedOnSaveAndRemovedOnClear) {
  const QString path = file(QStringLiteral("secure.dat"));
  // These bytes were never sealed by DPAPI, so decrypting them fails.
  writeFile(path, "sealed for another user");
  DpapiSecureStorage storage(native(path));

  // Reading throws where a missing key would give nullopt, so a caller can tell a damaged store
  // from an empty one.
  EXPECT_THROW(await(storage.read(QStringLiteral("quillpost.session"))), SecureStorageError);
  {
    // The capture starts after the failed read and ends with this block, so the count covers the
    // write alone.
    test::LogCapture log;
    await(storage.write(QStringLiteral("quillpost.session"), QStringLiteral("new")));
    EXPECT_EQ(log.count(QStringLiteral("Quillpost secure storage: ")), 1) << log.lines().join(u'\n').toStdString();
  }
  EXPECT_EQ(await(storage.read(QStringLiteral("quillpost.session"))), QStringLiteral("new"));

  // The same storage object has just read "new". Damaging the file behind it shows that remove
  // looks at the disk again.
  writeFile(path, "damaged again");
  {
    test::LogCapture log;
    await(storage.remove(QStringLiteral("quillpost.session")));
    EXPECT_EQ(log.count(QStringLiteral("Quillpost secure storage: ")), 1);
  }
  // The other entries of an unreadable file cannot be kept, so removing one key takes the whole
  // file away.
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(WindowsAdapters, SavedFileGetsTheInternetZoneMark) {
  const QString path = file(QStringLiteral("report.pdf"));
  writeFile(path, "%PDF-1.7");

  await(protectSavedFile(path));

  // A colon after the file name addresses a named stream of that file on NTFS. Zone 3 is the
  // Internet zone, and the comparison is exact down to the CRLF line ends.
  EXPECT_EQ(readFile(path + QStringLiteral(":Zone.Identifier")),
            QByteArray("[ZoneTransfer]\r\nZoneId=3\r\n"));
  // The mark must leave the content itself as it was.
  EXPECT_EQ(readFile(path), QByteArray("%PDF-1.7"));
}

TEST_F(WindowsAdapters, FileOpenerReportsAMissingFile) {
  auto opener = createFileOpener(nullptr);
  const OpenResult result = await(opener->open(file(QStringLiteral("gone.pdf")), QString()));
  EXPECT_EQ(result.kind, OpenResultKind::fileNotFound);
}

TEST_F(WindowsAdapters, FileOpenerReportsATypeWithoutAnApplication) {
  // The file has to exist, or the answer would be fileNotFound; only its made-up extension stands
  // in the way of opening it.
  const QString path = file(QStringLiteral("data.qpnoapp"));
  writeFile(path, "x");
  auto opener = createFileOpener(nullptr);
  const OpenResult result = await(opener->open(path, QString()));
  EXPECT_EQ(result.kind, OpenResultKind::noApplication) << result.message.toStdString();
}

// Links go to the host's URL-opening plug-in once the entry point has installed its channels.
TEST_F(WindowsAdapters, LinksGoThroughTheHostsChannelWhereItHasOne) {
  FakeTimerService timers;
  // With no channels set, the factory falls back to the system's launcher.
  EXPECT_NE(dynamic_cast<SystemUrlLauncher*>(createUrlLauncher(timers).get()), nullptr);

  QStringList channels;
  // Plays the host: it notes the channel's name and answers at once with the JSON that launch
  // turns into true.
  setHostChannels([&](const QString& channel, const QByteArray&) {
    channels.append(channel);
    return ready(QByteArray(R"({"result":true})"));
  });
  const std::shared_ptr<UrlLauncher> launcher = createUrlLauncher(timers);
  // The factory has made its choice by now, and the launcher keeps working with the handler it was
  // created under. Clearing the channels here also keeps later tests from calling a lambda whose
  // captured locals are gone.
  setHostChannels({});

  ASSERT_NE(dynamic_cast<ChannelUrlLauncher*>(launcher.get()), nullptr);
  EXPECT_TRUE(await(launcher->launch(QUrl(QStringLiteral("https://example.com")))));
  EXPECT_EQ(channels, QStringList{QStringLiteral("quillpost/url_launcher")});
}

// ICU is linked and finds its data in the deployed DLLs.
TEST_F(WindowsAdapters, DateFormatsComeFromIcu) {
  // One skeleton names the fields, and the language decides their order and punctuation: month
  // first in English, day first with a dot in German.
  EXPECT_EQ(DateFormatter::bestPattern(u"yMMMd", QStringLiteral("en")), u"MMM d, y");
  EXPECT_EQ(DateFormatter::bestPattern(u"yMMMd", QStringLiteral("de")), u"d. MMM y");
}

}  // namespace
}  // namespace qp::os
