/*
 * Checks the store that keeps preferences in memory and in one JSON file. A setter changes the
 * memory at once and queues the file write for the event loop, so a read sees the new value before
 * the disk does, and the returned future settles after the write. Tests await that future before
 * they look at the file, and open a second store when they want to see what was really saved.
 * Others plant a damaged, foreign or oversized file first, or make the folder impossible to
 * create.
 */
#include "core/storage/preferences_store.h"

#include "storage_fixture.h"

#include "platform/async/fake_timer_service.h"
#include "platform/async/run_later.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using qp::PreferencesStore;
using qp::test::await;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class PreferencesStoreTest : public qp::test::PreferencesFixture {};

TEST_F(PreferencesStoreTest, AKeyOutsideTheListIsAProgrammingErrorForEveryOperation) {
  auto store = openStore();
  const QString key = u"prefs.colour"_s;
  // The error is thrown by the call itself and not through a future. None of the setters below is
  // awaited, and each must still throw.
  EXPECT_THROW(store->contains(key), std::logic_error);
  EXPECT_THROW(store->getString(key), std::logic_error);
  EXPECT_THROW(store->getBool(key), std::logic_error);
  EXPECT_THROW(store->getStringList(key), std::logic_error);
  EXPECT_THROW(store->setString(key, u"x"_s), std::logic_error);
  EXPECT_THROW(store->setBool(key, true), std::logic_error);
  EXPECT_THROW(store->setStringList(key, {}), std::logic_error);
  EXPECT_THROW(store->remove(key), std::logic_error);
  // Nothing was written for the refused key: a write would have been queued for the loop.
  EXPECT_EQ(qp::pendingRunLater(), 0u);
  // Runs whatever might be queued all the same, so the missing file is not just a write that has
  // yet to happen.
  qp::FakeTimerService::runQueued();
  EXPECT_FALSE(QFile::exists(prefsPath()));
}

TEST_F(PreferencesStoreTest, EveryKeyOfTheProgramIsAllowed) {
  auto store = openStore();
  for (const QString& key : qp::preferenceKeys()) {
    SCOPED_TRACE(key.toStdString());
    // A key is not tied to a kind: text is accepted even for "notifications.enabled", which other
    // tests set as a bool. The future is not needed, as the next line reads from memory.
    EXPECT_NO_THROW(store->setString(key, u"v"_s));
    EXPECT_EQ(store->getString(key), u"v"_s);
  }
  EXPECT_TRUE(qp::preferenceKeys().contains(u"outbox.announcedFailures"_s));
  // The list is closed: a name of the program's own style is still refused when it is not on it.
  EXPECT_FALSE(qp::preferenceKeys().contains(u"quillpost.session"_s));
}

TEST_F(PreferencesStoreTest, AReadRightAfterAWriteSeesTheNewValueBeforeTheDisk) {
  auto store = openStore();
  // Nothing between this call and await turns the event loop, so the write is still waiting while
  // the next three checks run.
  auto written = store->setString(u"prefs.density"_s, u"compact"_s);
  EXPECT_EQ(store->getString(u"prefs.density"_s), u"compact"_s);
  EXPECT_FALSE(written.isSettled());
  EXPECT_FALSE(QFile::exists(prefsPath()));
  await(written);
  EXPECT_TRUE(QFile::exists(prefsPath()));
}

// The inner block ends the first store before the second opens, so the values can only come from
// the file. The empty text in the middle of the list must keep its place, and the false must not
// turn into an absent value.
TEST_F(PreferencesStoreTest, TextsBoolsAndListsSurviveAReopen) {
  {
    auto store = openStore();
    store->setString(u"push.refusal"_s, u"Ünïcode ✓"_s).detach();
    store->setBool(u"notifications.enabled"_s, false).detach();
    auto last = store->setStringList(u"outbox.announcedFailures"_s, {u"a"_s, u""_s, u"c"_s});
    // Awaiting the last write is enough, because the changes made in one turn are written
    // together.
    await(last);
  }
  auto reopened = openStore();
  EXPECT_EQ(reopened->getString(u"push.refusal"_s), u"Ünïcode ✓"_s);
  EXPECT_EQ(reopened->getBool(u"notifications.enabled"_s), false);
  EXPECT_EQ(reopened->getStringList(u"outbox.announcedFailures"_s),
            (QStringList{u"a"_s, u""_s, u"c"_s}));
}

TEST_F(PreferencesStoreTest, AValueOfAnotherKindReadsAsAbsent) {
  // Valid JSON with the wrong kind under each key. The list has one good item and one number and
  // is refused as a whole, not shortened to ["a"].
  writePrefsFile(R"({"prefs.density": 3, "notifications.enabled": "yes",
                     "outbox.announcedFailures": ["a", 1], "push.refusal": ["x"]})");
  auto store = openStore();
  EXPECT_EQ(store->getString(u"prefs.density"_s), std::nullopt);
  EXPECT_EQ(store->getBool(u"notifications.enabled"_s), std::nullopt);
  EXPECT_EQ(store->getStringList(u"outbox.announcedFailures"_s), std::nullopt);
  EXPECT_EQ(store->getString(u"push.refusal"_s), std::nullopt);
  // contains() asks only whether the key is there, so it can be true while every typed read
  // returns nothing.
  EXPECT_TRUE(store->contains(u"prefs.density"_s));
}

TEST_F(PreferencesStoreTest, RemoveTakesTheKeyAwayOnDiskToo) {
  {
    auto store = openStore();
    store->setString(u"prefs.lastLocation"_s, u"/view/inbox"_s).detach();
    // Saves both values first, so the removal has an entry on disk to take away. The other key
    // shows that the rest of the file is kept.
    await(store->setString(u"prefs.density"_s, u"compact"_s));
    await(store->remove(u"prefs.lastLocation"_s));
    EXPECT_FALSE(store->contains(u"prefs.lastLocation"_s));
  }
  auto reopened = openStore();
  EXPECT_FALSE(reopened->contains(u"prefs.lastLocation"_s));
  EXPECT_EQ(reopened->getString(u"prefs.density"_s), u"compact"_s);
}

TEST_F(PreferencesStoreTest, ACorruptFileReadsAsEmptyWithOneLogLineAndIsReplacedOnTheNextWrite) {
  // Three ways to be unreadable: JSON cut off before its closing brace, valid JSON that is an
  // array and not an object, and bytes that are not UTF-8.
  const QByteArray corrupt[] = {"{\"prefs.density\": \"compact\"", "[1, 2]", "\xff\xfe garbage"};
  for (const QByteArray& contents : corrupt) {
    SCOPED_TRACE(contents.toStdString());
    writePrefsFile(contents);
    // Has to exist before the store opens, since the line is logged while the file is loaded.
    qp::test::LogCapture log;
    auto store = openStore();
    EXPECT_FALSE(store->contains(u"prefs.density"_s));
    EXPECT_EQ(log.count(u"Quillpost: could not read the preferences ("_s), 1);

    await(store->setString(u"prefs.themeMode"_s, u"dark"_s));
    const QJsonDocument written = QJsonDocument::fromJson(prefsFile());
    // The next write replaces the damaged file with a proper object, so one bad file does not
    // block saving for good.
    ASSERT_TRUE(written.isObject());
    EXPECT_EQ(written.object().value(u"prefs.themeMode"_s).toString(), u"dark"_s);
  }
}

// An unknown key in the file is carried along and written back, although asking for it through the
// store would throw. Otherwise a program that knows fewer keys would wipe the settings of one that
// knows more.
TEST_F(PreferencesStoreTest, KeysThisVersionDoesNotKnowStayInTheFile) {
  writePrefsFile(R"({"future.setting": 42, "prefs.density": "compact"})");
  auto store = openStore();
  await(store->setString(u"prefs.themeMode"_s, u"dark"_s));
  const QJsonObject written = QJsonDocument::fromJson(prefsFile()).object();
  EXPECT_EQ(written.value(u"future.setting"_s).toInt(), 42);
}

TEST_F(PreferencesStoreTest, WritesOfOneTurnShareOneFileWrite) {
  auto store = openStore();
  auto first = store->setString(u"prefs.themeMode"_s, u"dark"_s);
  auto second = store->setBool(u"notifications.enabled"_s, true);
  // Only the second future is awaited. The first is settled as well, since both stand for the same
  // write, and the file holds both values.
  await(second);
  EXPECT_TRUE(first.isSettled());
  const QJsonObject written = QJsonDocument::fromJson(prefsFile()).object();
  EXPECT_EQ(written.value(u"prefs.themeMode"_s).toString(), u"dark"_s);
  EXPECT_EQ(written.value(u"notifications.enabled"_s).toBool(), true);
}

TEST_F(PreferencesStoreTest, AFailedWriteIsPassedOnAndTheValueStaysInMemory) {
  // A file where the data folder should be: nothing can be written below it.
  QFile blocker(dir_.filePath(u"data"_s));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Opening does not fail here: a file that cannot exist counts as one that is not there yet.
  auto store = await(PreferencesStore::open(dir_.filePath(u"data/preferences.json"_s)));
  auto written = store->setString(u"prefs.themeMode"_s, u"dark"_s);
  // The error reaches the caller through the future. The new value is not rolled back, so the
  // running program goes on with it although it is not saved.
  EXPECT_THROW(await(written), std::runtime_error);
  EXPECT_EQ(store->getString(u"prefs.themeMode"_s), u"dark"_s);
}

TEST_F(PreferencesStoreTest, AWriteKeepsTheOwnerOnlyModeOfTheFile) {
  auto store = openStore();
  await(store->setString(u"prefs.themeMode"_s, u"dark"_s));
  // Sets the mode by hand, so the check covers what a second write does to an existing file,
  // whatever the first one left.
  ASSERT_TRUE(QFile::setPermissions(prefsPath(), QFile::ReadOwner | QFile::WriteOwner));
  await(store->setString(u"prefs.themeMode"_s, u"light"_s));
  const QFile::Permissions others =
      QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_EQ(QFile::permissions(prefsPath()) & others, QFile::Permissions());
}

// The file holds cached senders and subjects: never readable by others, whatever the umask.
TEST_F(PreferencesStoreTest, ANewFileIsOwnerOnly) {
  // Makes a careless write come out as 0644, so the check does not pass merely because the umask
  // of the machine is strict.
  const mode_t previous = ::umask(022);
  auto store = openStore();
  await(store->setString(u"prefs.themeMode"_s, u"dark"_s));
  ::umask(previous);
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFile::permissions(prefsPath()) & others, QFile::Permissions());
  // Without this a file that nobody can read would pass as well.
  EXPECT_TRUE(QFile::permissions(prefsPath()) & QFile::ReadOwner);
}

// The folders made for the file are the owner's alone too, whatever the umask.
TEST_F(PreferencesStoreTest, TheFoldersMadeForANewFileAreOwnerOnly) {
  const QString path = dir_.filePath(u"fresh/Quillpost/preferences.json"_s);
  const mode_t previous = ::umask(022);
  // Opens the path directly instead of through openStore(), because this test needs two folder
  // levels that do not exist yet.
  auto store = await(PreferencesStore::open(path));
  await(store->setString(u"prefs.themeMode"_s, u"dark"_s));
  ::umask(previous);
  ASSERT_TRUE(QFile::exists(path));
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  for (const QString& folder : {dir_.filePath(u"fresh"_s), dir_.filePath(u"fresh/Quillpost"_s)}) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_EQ(QFile::permissions(folder) & others, QFile::Permissions());
    // The owner needs the execute bit on a folder to reach the file inside it.
    EXPECT_TRUE(QFile::permissions(folder) & QFile::ExeOwner);
  }
}

TEST_F(PreferencesStoreTest, AFileLargerThanAnyTheProgramWritesReadsAsEmpty) {
  QByteArray huge = R"({"prefs.density": "compact", "x": ")";
  // The closing quote and brace make it valid JSON of a little over 33 MiB, so its size is the
  // only reason left to refuse it.
  huge += QByteArray(33 * 1024 * 1024, 'a') + "\"}";
  writePrefsFile(huge);
  qp::test::LogCapture log;
  auto store = openStore();
  EXPECT_FALSE(store->contains(u"prefs.density"_s));
  // Treated like a damaged file: the store still opens, holds nothing and leaves one log line.
  EXPECT_EQ(log.count(u"Quillpost: could not read the preferences ("_s), 1);
}

}  // namespace
