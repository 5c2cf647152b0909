/*
 * Checks the cached copies of accounts, tags and the first inbox page. The fixture opens a
 * preferences store on a temporary file and puts a JsonCache over it. Accounts and tags live as
 * JSON text under keys of that store, while the inbox page goes to a separate file whose path
 * derives from the preferences path. Tests write through the cache or plant raw text, then read
 * back through the cache, the store or the bytes on disk. Several drop both objects and open new
 * ones, so that the values must come from disk and not from memory.
 */
#include "core/storage/json_cache.h"

#include "core/storage/inbox_cache_file.h"

#include "storage_fixture.h"

using namespace Qt::Literals::StringLiterals;
using qp::Account;
using qp::Json;
using qp::JsonCache;
using qp::MessageSummary;
using qp::Paged;
using qp::Tag;
using qp::Timestamp;
using qp::test::await;

namespace {

// In milliseconds; written to JSON it reads 2024-05-01T09:30:00.123Z. The odd 123 shows that the
// fraction of a second survives.
const Timestamp kCreated = Timestamp::fromMSecsSinceEpoch(1714555800123);

// Two accounts from this helper differ in id and email alone. The nested server settings and the
// enums are filled in, so a round trip covers them as well.
Account account(const QString& id) {
  return Account{.id = id,
                 .provider = qp::MailProvider::gmail,
                 .email = id + u"@example.org"_s,
                 .displayName = u"Ada"_s,
                 .label = u"Work"_s,
                 .color = u"#4A6FA5"_s,
                 .sortOrder = 2,
                 .authType = qp::AuthType::oauth2,
                 .imap = {.host = u"imap.example.org"_s, .port = 993},
                 .smtp = {.host = u"smtp.example.org"_s, .port = 465},
                 .status = qp::AccountStatus::reauthRequired,
                 .createdAt = kCreated};
}

// The three times differ: receivedAt is 5 seconds and snoozedUntil an hour after date. If two of
// them were swapped on the way through JSON, the comparison would show it.
MessageSummary message(const QString& id) {
  return MessageSummary{.id = id,
                        .accountId = u"a1"_s,
                        .threadId = u"t-"_s + id,
                        .subject = u"Hello"_s,
                        .snippet = u"First line"_s,
                        .from = qp::Address{.name = u"Bob"_s, .email = u"bob@example.org"_s},
                        .date = kCreated,
                        .receivedAt = kCreated.addSecs(5),
                        .location = qp::Location::inbox,
                        .tagIds = {u"t1"_s},
                        .snoozedUntil = kCreated.addSecs(3600),
                        .threadCount = 3};
}

// The cache is declared after the store and so is destroyed before it. Tests that reopen reset
// them in that same order.
class JsonCacheTest : public qp::test::PreferencesFixture {
 protected:
  void SetUp() override {
    store_ = openStore();
    cache_ = std::make_unique<JsonCache>(store_);
  }
  QString inboxPath() const { return qp::inboxCacheFilePath(prefsPath()); }
  // A missing file reads as empty bytes.
  QByteArray inboxFile() const {
    QFile file(inboxPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Stores `text` where the entry of `key` lives.
  void store(const QString& key, const QString& text) {
    // Goes around JsonCache, so a test can plant text the cache itself would never write. The
    // inbox key leads to the separate file, any other key to the preferences.
    if (key == u"cache.inbox"_s)
      await(qp::InboxCacheFile::at(inboxPath())->write(text.toUtf8()));
    else
      await(store_->setString(key, text));
  }
  // The counterpart of store(): reads the raw text from the same place without parsing it. No
  // value means that the entry or the file is missing.
  std::optional<QString> stored(const QString& key) {
    if (key != u"cache.inbox"_s) return store_->getString(key);
    const auto text = qp::InboxCacheFile::at(inboxPath())->read();
    return text ? std::optional(QString::fromUtf8(*text)) : std::nullopt;
  }

  std::shared_ptr<qp::PreferencesStore> store_;
  std::unique_ptr<JsonCache> cache_;
};

TEST_F(JsonCacheTest, NothingCachedReadsAsNone) {
  EXPECT_EQ(cache_->readAccounts(), std::nullopt);
  EXPECT_EQ(cache_->readTags(), std::nullopt);
  EXPECT_EQ(cache_->readInbox(), std::nullopt);
}

TEST_F(JsonCacheTest, EachCopyReadsBackEqualAlsoAfterAReopen) {
  const QList<Account> accounts{account(u"a1"_s), account(u"a2"_s)};
  const QList<Tag> tags{Tag{.id = u"t1"_s,
                            .name = u"Bills"_s,
                            .color = u"#aa0000"_s,
                            .sortOrder = 1,
                            .createdAt = kCreated}};
  const Paged<MessageSummary> inbox{.items = {message(u"m1"_s), message(u"m2"_s)},
                                    .nextCursor = u"c50"_s};
  // Only the inbox write is awaited. The reads after the reopen show that the two detached writes
  // reached the disk as well.
  cache_->writeAccounts(accounts).detach();
  cache_->writeTags(tags).detach();
  await(cache_->writeInbox(inbox));
  EXPECT_EQ(cache_->readAccounts(), accounts);
  EXPECT_EQ(cache_->readInbox(), inbox);

  cache_.reset();  // as the next run finds them
  store_.reset();
  JsonCache reopened(openStore());
  EXPECT_EQ(reopened.readAccounts(), accounts);
  EXPECT_EQ(reopened.readTags(), tags);
  EXPECT_EQ(reopened.readInbox(), inbox);
}

TEST_F(JsonCacheTest, EntriesAreCompactJsonInTheRecordsKeyOrder) {
  await(cache_->writeInbox(Paged<MessageSummary>{.items = {}, .nextCursor = std::nullopt}));
  // A missing cursor is written as null and not left out, and there are no blanks between the
  // parts.
  EXPECT_EQ(inboxFile(), R"({"items":[],"nextCursor":null})");
  const Tag tag{.id = u"t1"_s, .name = u"N"_s, .color = u"#000000"_s, .createdAt = kCreated};
  await(cache_->writeTags({tag}));
  EXPECT_EQ(store_->getString(u"cache.tags"_s),
            uR"([{"id":"t1","name":"N","color":"#000000","sortOrder":0,)"
            uR"("createdAt":"2024-05-01T09:30:00.123Z"}])"_s);
}

TEST_F(JsonCacheTest, AnUnreadableEntryIsLoggedOnEachReadReadsAsNoneAndStays) {
  // Still valid JSON, with one field missing from one message. That is enough to refuse the whole
  // page; the cache returns no partial list.
  Json messageWithoutSubject = message(u"m1"_s).toJson();
  messageWithoutSubject.erase("subject");
  const Json inboxWithBadMessage = {{"items", Json::array({messageWithoutSubject})},
                                    {"nextCursor", nullptr}};
  struct Case {
    const char* name;
    QString key;
    QString stored;
  };
  const Case cases[] = {
      {"inbox that is an array", u"cache.inbox"_s, u"[]"_s},
      {"inbox whose message lacks a field", u"cache.inbox"_s,
       qp::json::toQString(inboxWithBadMessage.dump())},
      {"accounts that are no JSON", u"cache.accounts"_s, u"[{\"id\":"_s},
      {"accounts that are an object", u"cache.accounts"_s, u"{}"_s},
      {"tags with a number in the list", u"cache.tags"_s, u"[1]"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.key, c.stored);
    // Created anew for each row and after the text is planted, so the count covers just the one
    // read below.
    qp::test::LogCapture log;
    // Only the read that belongs to the key is called. Reading the others as well could add log
    // lines left over from earlier rows.
    const bool absent = c.key == u"cache.inbox"_s  ? !cache_->readInbox().has_value()
                        : c.key == u"cache.tags"_s ? !cache_->readTags().has_value()
                                                   : !cache_->readAccounts().has_value();
    EXPECT_TRUE(absent);
    EXPECT_EQ(log.count(u"Quillpost cache: dropping "_s + c.key + u" ("_s), 1)
        << log.lines().join(u'\n').toStdString();
    // Reading does not delete or repair the bad entry, although the log line speaks of dropping
    // it.
    EXPECT_EQ(stored(c.key), c.stored);
  }
}

TEST_F(JsonCacheTest, TheLogNamesTheKeyButNeverTheCachedValue) {
  // The number where the id should be text keeps the entry from being read as an account. The
  // address beside it is the value that must not reach the log.
  await(store_->setString(u"cache.accounts"_s, uR"([{"id": 7, "email": "secret@example.org"}])"_s));
  qp::test::LogCapture log;
  EXPECT_EQ(cache_->readAccounts(), std::nullopt);
  // Stops the test when there is no line, as first() must not be called on an empty list.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_FALSE(log.lines().first().contains(u"secret@example.org"_s));
}

TEST_F(JsonCacheTest, ClearRemovesTheThreeCopiesAndNothingElse) {
  // Three values from outside the cache, one of them JSON like the cached copies. They show that
  // clear() goes by key and does not empty the store.
  await(store_->setString(u"session.lastServerUrl"_s, u"https://mail.example.org"_s));
  await(store_->setString(u"prefs.themeMode"_s, u"dark"_s));
  await(store_->setString(u"search.recent"_s, uR"({"userId":"u1","items":["a"]})"_s));
  cache_->writeAccounts({account(u"a1"_s)}).detach();
  cache_->writeTags({}).detach();
  await(cache_->writeInbox({}));

  await(cache_->clear());
  for (const char* key : {"cache.accounts", "cache.tags", "cache.inbox"}) {
    EXPECT_FALSE(store_->contains(QString::fromLatin1(key))) << key;
  }
  // The file has to be gone, not merely emptied.
  EXPECT_FALSE(QFile::exists(inboxPath()));
  EXPECT_EQ(cache_->readInbox(), std::nullopt);
  EXPECT_EQ(store_->getString(u"session.lastServerUrl"_s), u"https://mail.example.org"_s);
  EXPECT_EQ(store_->getString(u"prefs.themeMode"_s), u"dark"_s);
  EXPECT_TRUE(store_->contains(u"search.recent"_s));
  // A second store on the same file shows that the removal reached the disk and not just the
  // memory of the first.
  EXPECT_EQ(JsonCache(openStore()).readAccounts(), std::nullopt);
}

// The inbox page is the largest copy: kept in the preferences it was written again with every
// preference and parsed twice at start.
TEST_F(JsonCacheTest, TheInboxPageLivesInAFileOfItsOwnReadableByItsOwnerOnly) {
  const Paged<MessageSummary> inbox{.items = {message(u"m1"_s)}, .nextCursor = u"c50"_s};
  await(cache_->writeInbox(inbox));
  // Forces the preferences file to be written after the page was cached, so the search below looks
  // at a current file.
  await(store_->setString(u"prefs.themeMode"_s, u"dark"_s));
  EXPECT_FALSE(store_->contains(u"cache.inbox"_s));
  // The snippet serves as a marker: it must turn up in the inbox file and nowhere in the
  // preferences.
  EXPECT_FALSE(prefsFile().contains("First line"));
  EXPECT_TRUE(inboxFile().contains("First line"));
#ifndef Q_OS_WIN
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFile::permissions(inboxPath()) & others, QFile::Permissions());
#endif
}

TEST_F(JsonCacheTest, AnInboxPageUnderTheOldKeyMovesToItsFileWhenFirstRead) {
  const Paged<MessageSummary> inbox{.items = {message(u"m1"_s)}, .nextCursor = std::nullopt};
  // Plants the page where it used to be kept, with no inbox file present yet.
  await(store_->setString(u"cache.inbox"_s, qp::json::toQString(inbox.toJson().dump())));
  // The page is returned at once. The move goes on afterwards, which is why the next lines turn
  // the event loop until it shows on disk.
  EXPECT_EQ(cache_->readInbox(), inbox);
  ASSERT_TRUE(qp::test::spinUntil([&] { return QFile::exists(inboxPath()); }));
  // Looks at the bytes on disk, since the store's memory may be ahead of the file.
  ASSERT_TRUE(qp::test::spinUntil([&] { return !prefsFile().contains("cache.inbox"); }));
  EXPECT_FALSE(store_->contains(u"cache.inbox"_s));

  cache_.reset();
  store_.reset();
  // By now the old entry is gone, so this read can only come from the new file.
  EXPECT_EQ(JsonCache(openStore()).readInbox(), inbox);
}

}  // namespace
