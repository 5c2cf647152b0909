/*
 * Checks where a signed-in session is kept and in which order the places are used. A secure entry
 * comes first; a plain copy in the preferences is read only when there is none, after the protect
 * callback has run, and is then moved into the secure store. The address of the last server lives
 * apart in the preferences and outlasts the session. Most tests use an in-memory secure store that
 * can be told to fail, while the last suites use the real file protection and a real keyring.
 */
#include "core/storage/session_store.h"

#include "core/storage/downloads.h"
#include "platform/os/memory_secure_storage.h"
#include "platform/os/secret_service_storage.h"

#include "storage_fixture.h"

#include <QSysInfo>

using namespace Qt::Literals::StringLiterals;
using qp::Json;
using qp::JsonReadError;
using qp::SecureSessionStore;
using qp::StoredSession;
using qp::os::MemorySecureStorage;
using qp::os::SecureStorageError;
using qp::test::await;
using Operation = MemorySecureStorage::Operation;

namespace {

// This key belongs to the secure store and the next two to the preferences. Tests plant and
// inspect raw entries under them, so they must equal the keys that SecureSessionStore uses.
const QString kSecureKey = u"quillpost.session"_s;
const QString kPlain = u"session.insecureFallback"_s;
const QString kLast = u"session.lastServerUrl"_s;

// The address has a port and a two-part path, and the time has 123 milliseconds, so a round trip
// that dropped any of these would break equality. Tests vary the token to tell which copy a load
// returned.
StoredSession session(const QString& token = u"tok-1"_s) {
  return StoredSession{
      .serverUrl = QUrl(u"https://mail.example.org:8443/quill/post"_s),
      .token = token,
      .user = qp::User{.id = u"u1"_s,
                       .username = u"ada"_s,
                       .createdAt = qp::Timestamp::fromMSecsSinceEpoch(1714555800123)}};
}

// Gives the text form in which both places keep a session; tests use it to plant entries and to
// compare them.
QString jsonOf(const StoredSession& s) {
  return qp::json::toQString(s.toJson().dump());
}

class SessionStoreTest : public qp::test::PreferencesFixture {
 protected:
  void SetUp() override {
    preferences_ = openStore();
    secure_ = std::make_shared<MemorySecureStorage>();
    // Stands in for the protection of the preferences file: it counts its calls and ends as
    // protectResult_ says. It reads the fixture's fields when called, so a test can still change
    // the result after SetUp.
    store_ = std::make_unique<SecureSessionStore>(preferences_, secure_, [this] {
      ++protections_;
      return protectResult_ ? qp::failed<void>(protectResult_) : qp::ready();
    });
  }

  void putPlainCopy(const QString& text) { await(preferences_->setString(kPlain, text)); }

  std::shared_ptr<qp::PreferencesStore> preferences_;
  std::shared_ptr<MemorySecureStorage> secure_;
  std::unique_ptr<SecureSessionStore> store_;
  int protections_ = 0;
  // Null lets the protection succeed; a set exception makes it fail with that exception.
  std::exception_ptr protectResult_;
};

TEST_F(SessionStoreTest, NothingStoredLoadsAsNone) {
  EXPECT_EQ(await(store_->load()), std::nullopt);
  EXPECT_EQ(protections_, 0);
}

TEST_F(SessionStoreTest, SaveThenLoadGivesTheSameSession) {
  await(store_->save(session()));
  EXPECT_EQ(await(store_->load()), session());
  // With a secure entry present, the plain copy is not read and the file needs no protection.
  EXPECT_EQ(protections_, 0);
}

TEST_F(SessionStoreTest, SaveWritesTheSecureEntryRemovesThePlainCopyAndRemembersTheServer) {
  putPlainCopy(jsonOf(session(u"old"_s)));
  await(store_->save(session()));
  // The exact text is compared, which fixes the order of the keys and the time format:
  // 1714555800123 becomes 2024-05-01T09:30:00.123Z.
  EXPECT_EQ(secure_->entries().value(kSecureKey),
            uR"({"serverUrl":"https://mail.example.org:8443/quill/post","token":"tok-1",)"
            uR"("user":{"id":"u1","username":"ada","createdAt":"2024-05-01T09:30:00.123Z"}})"_s);
  EXPECT_FALSE(preferences_->contains(kPlain));
  EXPECT_EQ(preferences_->getString(kLast), u"https://mail.example.org:8443/quill/post"_s);
  EXPECT_EQ(store_->lastServerUrl(), QUrl(u"https://mail.example.org:8443/quill/post"_s));
  // The token never reaches the preferences file.
  EXPECT_FALSE(prefsFile().contains("tok-1"));
}

// A load that finds the secure entry does no tidying up. The stale plain copy is harmless to later
// loads only as long as the secure entry keeps its precedence.
TEST_F(SessionStoreTest, ASecureEntryWinsOverAPlainCopyWhichStaysUntilTheNextSaveOrClear) {
  secure_->put(kSecureKey, jsonOf(session(u"secure"_s)));
  putPlainCopy(jsonOf(session(u"plain"_s)));
  EXPECT_EQ(await(store_->load())->token, u"secure"_s);
  EXPECT_TRUE(preferences_->contains(kPlain));
  EXPECT_EQ(protections_, 0);

  await(store_->clear());
  EXPECT_FALSE(preferences_->contains(kPlain));
}

// The load finds no secure entry, runs the protection, reads the plain copy, writes it to the
// secure store and then drops it from the preferences. It also records the server, as a save does.
TEST_F(SessionStoreTest, APlainCopyAloneIsProtectedOnceAndMovedIntoTheSecureStoreAtOnce) {
  putPlainCopy(jsonOf(session(u"plain"_s)));
  EXPECT_EQ(await(store_->load()), session(u"plain"_s));
  EXPECT_EQ(protections_, 1);
  EXPECT_EQ(secure_->entries().value(kSecureKey), jsonOf(session(u"plain"_s)));
  EXPECT_FALSE(preferences_->contains(kPlain));
  EXPECT_EQ(store_->lastServerUrl(), session().serverUrl);

  // From now on the session comes from the secure store alone.
  EXPECT_EQ(await(store_->load()), session(u"plain"_s));
  // Still 1: the second load found the secure entry and never came to the protection step.
  EXPECT_EQ(protections_, 1);
}

// A failed move is logged and does not fail the load. The plain copy must stay, since it is then
// the only stored session, and the next load can try the move again.
TEST_F(SessionStoreTest, APlainCopyThatCannotBeMovedIsStillUsedAndKeptForTheNextStart) {
  putPlainCopy(jsonOf(session(u"plain"_s)));
  secure_->setFailure(Operation::write, u"keyring locked"_s);
  qp::test::LogCapture log;
  EXPECT_EQ(await(store_->load()), session(u"plain"_s));
  // The expected text stops at the parenthesis, so the test does not depend on the wording of the
  // error.
  EXPECT_EQ(log.count(u"Quillpost: could not move the session into the secure store ("_s), 1);
  EXPECT_TRUE(preferences_->contains(kPlain));
}

// A damaged entry is an error and not the same as no session, which loads as nullopt. Broken JSON,
// a wrong top-level type, a missing key, a wrong value type and an invalid address all surface as
// JsonReadError, so callers have one type to catch.
TEST_F(SessionStoreTest, AStoredSessionThatCannotBeReadFailsTheLoad) {
  Json withoutToken = session().toJson();
  withoutToken.erase("token");
  Json withoutUser = session().toJson();
  withoutUser.erase("user");
  Json numberToken = session().toJson();
  numberToken["token"] = 12;
  Json badUrl = session().toJson();
  // A space in the host makes the address invalid. A space in the path is tolerated, as the test
  // of decoded addresses shows.
  badUrl["serverUrl"] = "http://exa mple.org";
  const QString bad[] = {
      u"not json"_s,
      u"[]"_s,
      u"\"text\""_s,
      qp::json::toQString(withoutToken.dump()),
      qp::json::toQString(withoutUser.dump()),
      qp::json::toQString(numberToken.dump()),
      qp::json::toQString(badUrl.dump()),
  };
  for (const QString& text : bad) {
    SCOPED_TRACE(text.toStdString());
    secure_->put(kSecureKey, text);
    EXPECT_THROW(await(store_->load()), JsonReadError);
  }
}

// Addresses whose path holds encoded characters, as sign-in accepts them.
TEST_F(SessionStoreTest, AnAddressWithEncodedCharactersRestores) {
  for (const char* text : {"https://mail.example.org/a%20b", "https://hps/Ous%202%82",
                           "https://h/x%3Bfilename*=utf-8%27%27a%22b", "https://h/%C3%A9%2F"}) {
    SCOPED_TRACE(text);
    StoredSession stored = session();
    // Strict parsing refuses a malformed text instead of repairing it, so the address under test
    // is the one written in the list.
    stored.serverUrl = QUrl(QString::fromUtf8(text), QUrl::StrictMode);
    ASSERT_TRUE(stored.serverUrl.isValid());
    await(store_->save(stored));
    EXPECT_EQ(await(store_->load()), stored);
    EXPECT_EQ(store_->lastServerUrl(), stored.serverUrl);
    // The text must come back byte for byte. Decoding would change the meaning of some addresses:
    // %2F in a path is data, while a bare slash separates segments.
    EXPECT_EQ(preferences_->getString(kLast), QString::fromUtf8(text));
  }
}

// Earlier versions stored the address decoded; such a session must still restore.
TEST_F(SessionStoreTest, AnAddressStoredDecodedStillRestores) {
  Json old = session().toJson();
  old["serverUrl"] = "https://mail.example.org/a b";
  secure_->put(kSecureKey, qp::json::toQString(old.dump()));
  const auto loaded = await(store_->load());
  ASSERT_TRUE(loaded.has_value());
  // The bare space in the path is encoded on reading, so the result equals an address that was
  // stored encoded.
  EXPECT_EQ(loaded->serverUrl.toString(QUrl::FullyEncoded), u"https://mail.example.org/a%20b"_s);
  await(preferences_->setString(kLast, u"https://mail.example.org/a b"_s));
  // The last server is read with the same tolerance as the session, or the two would disagree
  // about one address.
  EXPECT_EQ(store_->lastServerUrl(), loaded->serverUrl);
}

TEST_F(SessionStoreTest, AReadErrorNamesTheKeyNeverTheToken) {
  Json numberUser = session(u"s3cr3t-token"_s).toJson();
  // Only the user is wrong here, but the token sits in the same JSON object. A message that quoted
  // the object would carry the token along.
  numberUser["user"] = 5;
  secure_->put(kSecureKey, qp::json::toQString(numberUser.dump()));
  try {
    await(store_->load());
    FAIL() << "the load should fail";
  } catch (const JsonReadError& error) {
    EXPECT_EQ(error.key(), "user");
    EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos);
  }
}

TEST_F(SessionStoreTest, ACorruptPlainCopyFailsTheLoadAfterProtectingTheFile) {
  putPlainCopy(u"{\"token\":"_s);
  EXPECT_THROW(await(store_->load()), JsonReadError);
  // The count is 1 although the load failed, so the protection comes before parsing: even a
  // damaged copy may hold a token.
  EXPECT_EQ(protections_, 1);
  EXPECT_TRUE(secure_->entries().isEmpty());
}

// A secure store that cannot be read is not taken for an empty one. The load stops there, since
// falling back could bring up an outdated plain session.
TEST_F(SessionStoreTest, FailuresOfTheStoresReachTheCaller) {
  putPlainCopy(jsonOf(session(u"plain"_s)));
  secure_->setFailure(Operation::read, u"locked"_s);
  EXPECT_THROW(await(store_->load()), SecureStorageError);
  EXPECT_EQ(protections_, 0);  // the plain copy is not consulted
  // Lifts the failure, so that the next load gets past the secure store and reaches the protection
  // step.
  secure_->setFailure(Operation::read, std::nullopt);

  protectResult_ = std::make_exception_ptr(std::runtime_error("chmod failed"));
  // If the file cannot be protected, the load fails with that error and does not go on with the
  // plain copy.
  EXPECT_THROW(await(store_->load()), std::runtime_error);
}

// The secure write comes first, and the preferences are touched only after it succeeds. In any
// other order a failed save could lose the old session while the new one is stored nowhere.
TEST_F(SessionStoreTest, AFailedSaveChangesNeitherThePlainCopyNorTheLastServer) {
  await(preferences_->setString(kLast, u"https://old.example.org"_s));
  putPlainCopy(jsonOf(session(u"plain"_s)));
  secure_->setFailure(Operation::write, u"locked"_s);
  EXPECT_THROW(await(store_->save(session())), SecureStorageError);
  EXPECT_TRUE(preferences_->contains(kPlain));
  EXPECT_EQ(preferences_->getString(kLast), u"https://old.example.org"_s);
}

TEST_F(SessionStoreTest, ClearForgetsTheSessionButNotTheLastServer) {
  await(store_->save(session()));
  // Planted after the save, because a save removes the plain copy. Both places are now filled and
  // clear has to empty both.
  putPlainCopy(jsonOf(session(u"plain"_s)));
  await(store_->clear());
  EXPECT_EQ(await(store_->load()), std::nullopt);
  EXPECT_FALSE(secure_->entries().contains(kSecureKey));
  EXPECT_FALSE(preferences_->contains(kPlain));
  EXPECT_EQ(store_->lastServerUrl(), session().serverUrl);
}

// The secure entry is removed first, and its failure ends the clear with the plain copy still in
// place. The caller gets the error and has to treat the session as not cleared.
TEST_F(SessionStoreTest, AFailedClearStopsBeforeThePlainCopy) {
  await(store_->save(session()));
  putPlainCopy(jsonOf(session(u"plain"_s)));
  secure_->setFailure(Operation::remove, u"locked"_s);
  EXPECT_THROW(await(store_->clear()), SecureStorageError);
  EXPECT_TRUE(preferences_->contains(kPlain));
}

// Unlike load, this getter does not throw on a bad entry: an unusable address counts as none.
TEST_F(SessionStoreTest, TheLastServerIsNoneWhenAbsentOrNoAddress) {
  EXPECT_EQ(store_->lastServerUrl(), std::nullopt);
  await(preferences_->setString(kLast, u"http://exa mple.org"_s));
  EXPECT_EQ(store_->lastServerUrl(), std::nullopt);
  await(preferences_->setString(kLast, u""_s));
  EXPECT_EQ(store_->lastServerUrl(), std::nullopt);
  await(preferences_->setString(kLast, u"http://192.168.1.4:8080"_s));
  EXPECT_EQ(store_->lastServerUrl(), QUrl(u"http://192.168.1.4:8080"_s));
}

TEST_F(SessionStoreTest, TheStoreCanGoAwayWhileAnOperationRuns) {
  auto saved = store_->save(session());
  // The running save must hold the two stores itself and not reach them through the destroyed
  // object. The last server is written after the secure entry, so finding it shows that the save
  // ran to its later steps.
  store_.reset();
  await(saved);
  EXPECT_EQ(preferences_->getString(kLast), session().serverUrl.toString());
}

TEST(StoredSession, DiagnosticTextHidesTheToken) {
  const QString text = session(u"s3cr3t"_s).toString();
  EXPECT_FALSE(text.contains(u"s3cr3t"_s));
  EXPECT_TRUE(text.startsWith(
      u"StoredSession(serverUrl: https://mail.example.org:8443/quill/post, token: <hidden>, "_s))
      << text.toStdString();
}

TEST(StoredSession, EqualityCoversEveryField) {
  EXPECT_EQ(session(), session());
  EXPECT_NE(session(), session(u"other"_s));
  StoredSession elsewhere = session();
  elsewhere.serverUrl = QUrl(u"https://mail.example.org:8443/quill"_s);
  EXPECT_NE(session(), elsewhere);
  EXPECT_EQ(qHash(session()), qHash(session()));
}

TEST(DefaultDeviceName, IsTheHostNameWithThePlatform) {
  // A given name is used as it stands; without one, the host name of the machine takes its place.
  EXPECT_EQ(qp::defaultDeviceName(u"desk"_s), u"desk (windows)"_s);
  EXPECT_EQ(qp::defaultDeviceName(), QSysInfo::machineHostName() + u" (windows)"_s);
}

}  // namespace

namespace {

// Kept apart from SessionStoreTest because it passes the real protectPreferencesFile instead of
// the counting callback.
class SessionStoreFile : public qp::test::PreferencesFixture {};

TEST_F(SessionStoreFile, ReadingAPlainCopyRestrictsThePreferencesFileToItsOwner) {
  auto preferences = openStore();
  await(preferences->setString(kPlain, jsonOf(session(u"plain"_s))));
  // Opens the file for reading by group and others first; otherwise the check below could pass
  // without any protection having run.
  ASSERT_TRUE(QFile::setPermissions(prefsPath(), QFile::Permissions(0x6644)));
  const QString path = prefsPath();
  SecureSessionStore store(preferences, std::make_shared<MemorySecureStorage>(),
                           [path] { return qp::protectPreferencesFile(path); });
  EXPECT_EQ(await(store.load()), session(u"plain"_s));
  const QFile::Permissions groupAndOthers =
      QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
  EXPECT_EQ(QFile::permissions(prefsPath()) & groupAndOthers, QFile::Permissions());
  EXPECT_FALSE(prefsFile().contains("plain"));  // the token left the file
}

#ifndef _WIN32
// The session store over a real Secret Service; see the SecretService suite of the OS layer.
class SecretServiceSession : public qp::test::PreferencesFixture {};

TEST_F(SecretServiceSession, SavesLoadsAndClearsThroughTheKeyring) {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    GTEST_SKIP() << "no D-Bus session bus: run under dbus-run-session with gnome-keyring "
                    "unlocked (see scripts/test)";
  }
  auto secure = std::make_shared<qp::os::SecretServiceStorage>(u"org.quillpost.Test"_s);
  SecureSessionStore store(openStore(), secure, [] { return qp::ready(); });
  const auto wait = std::chrono::seconds(30);
  // A refusal at the first save means that the keyring is not usable here, so the test is skipped.
  // Errors after this point count as failures.
  try {
    await(store.save(session(u"keyring-token"_s)), wait);
  } catch (const std::exception& error) {
    GTEST_SKIP() << "the Secret Service refused: " << error.what();
  }
  if (secure->isRunOnly()) GTEST_SKIP() << "no Secret Service on this session bus";

  // A second session store must find the session again. The preferences file does not hold the
  // token, so it can only have come through the secure store.
  SecureSessionStore again(openStore(), secure, [] { return qp::ready(); });
  EXPECT_EQ(await(again.load(), wait), session(u"keyring-token"_s));
  EXPECT_FALSE(prefsFile().contains("keyring-token"));
  // Also leaves no test session behind in the keyring, which outlives the fixture's folder.
  await(again.clear(), wait);
  EXPECT_EQ(await(again.load(), wait), std::nullopt);
  EXPECT_EQ(again.lastServerUrl(), session().serverUrl);
}

#endif

}  // namespace
