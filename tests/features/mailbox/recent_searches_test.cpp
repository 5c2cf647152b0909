// The recent searches of the signed-in user, newest first, and their entry in the preferences.
#include "features/mailbox/recent_searches.h"
#include "providers_fixture.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Signs in as the default user, stored as "usr_ada", with bob as a second account for the tests
// that change users.
class RecentSearchesTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    ProvidersFixture::SetUp();
    addUser(u"bob"_s);
    makeScope();
    signIn();
  }
  QStringList recent() { return scope().read(recentSearchesProvider); }
  RecentSearches& searches() { return *scope().notifier(recentSearchesProvider); }
  // Reads the raw entry past the provider, so tests can tell what is stored from what is shown.
  std::optional<QString> stored() const { return prefs->getString(RecentSearches::storeKey); }
  // The logout is awaited first, so the two sessions never overlap.
  void switchUser(const QString& username) {
    await(session().logout());
    signIn(username);
  }
};

TEST_F(RecentSearchesTest, NewestFirstTrimmedAndStoredForTheUser) {
  EXPECT_EQ(recent(), QStringList());
  searches().add(u"  from:ann  "_s);
  searches().add(u"invoice"_s);
  EXPECT_EQ(recent(), (QStringList{u"invoice"_s, u"from:ann"_s}));
  // One entry holds both the owner's id and the items, newest first and trimmed. The exact text is
  // pinned because later runs must be able to read it.
  EXPECT_EQ(stored(), u"{\"userId\":\"usr_ada\",\"items\":[\"invoice\",\"from:ann\"]}"_s);
  // Blanks only: nothing changes and nothing is written.
  searches().add(u"   "_s);
  EXPECT_EQ(recent(), (QStringList{u"invoice"_s, u"from:ann"_s}));

  // A new run of the program shows the same list.
  makeScope(knownSession());
  EXPECT_EQ(recent(), (QStringList{u"invoice"_s, u"from:ann"_s}));
}

TEST_F(RecentSearchesTest, AddingAgainMovesToTheTopInTheNewForm) {
  // Counts down, so s8 is the oldest. With "invoice" the list holds exactly ten, the most that
  // adding leaves.
  for (int i = 8; i >= 0; --i) searches().add(u"s%1"_s.arg(i));
  searches().add(u"invoice"_s);
  ASSERT_EQ(recent().size(), 10);
  // Matches "invoice" without regard to case and replaces it. The old form has to go before the
  // limit is applied: eleven entries cut to ten would lose s8.
  searches().add(u"Invoice"_s);
  const QStringList after = recent();
  EXPECT_EQ(after.size(), 10);
  EXPECT_EQ(after.first(), u"Invoice"_s);
  EXPECT_FALSE(after.contains(u"invoice"_s));
  EXPECT_EQ(after.last(), u"s8"_s);  // nothing else was dropped
}

TEST_F(RecentSearchesTest, AnEleventhSearchDropsTheOldest) {
  // Eleven additions, 0 to 10, leave 10 down to 1; "search 0" falls off the end.
  for (int i = 0; i < 11; ++i) searches().add(u"search %1"_s.arg(i));
  const QStringList list = recent();
  ASSERT_EQ(list.size(), 10);
  EXPECT_EQ(list.first(), u"search 10"_s);
  EXPECT_EQ(list.last(), u"search 1"_s);
}

TEST_F(RecentSearchesTest, RemoveMatchesCaseAndClearEmpties) {
  searches().add(u"Invoice"_s);
  searches().add(u"from:ann"_s);
  // Removing compares exactly, unlike adding, so "invoice" leaves "Invoice" in place.
  searches().remove(u"invoice"_s);
  EXPECT_EQ(recent(), (QStringList{u"from:ann"_s, u"Invoice"_s}));
  searches().remove(u"Invoice"_s);
  EXPECT_EQ(recent(), QStringList{u"from:ann"_s});
  searches().clear();
  EXPECT_EQ(recent(), QStringList());
  // Clearing writes an empty list under the user's id and keeps the entry itself.
  EXPECT_EQ(stored(), u"{\"userId\":\"usr_ada\",\"items\":[]}"_s);
}

// There is a single entry for all users. Another user's id in it reads as an empty list, and the
// entry is only overwritten when the current user changes something.
TEST_F(RecentSearchesTest, AnotherUserStartsEmptyAndLeavesTheEntryUntilHeChangesIt) {
  searches().add(u"from:ann"_s);
  const auto adas = stored();
  switchUser(u"bob"_s);
  EXPECT_EQ(recent(), QStringList());
  EXPECT_EQ(stored(), adas);
  // Back as the first user before the second changed anything: her list again.
  switchUser(u"ada"_s);
  EXPECT_EQ(recent(), QStringList{u"from:ann"_s});

  switchUser(u"bob"_s);
  // This write replaces the whole entry, owner included, so the first user's searches are gone
  // when she returns.
  searches().add(u"to:bob"_s);
  EXPECT_EQ(stored(), u"{\"userId\":\"usr_bob\",\"items\":[\"to:bob\"]}"_s);
  switchUser(u"ada"_s);
  EXPECT_EQ(recent(), QStringList());
}

TEST_F(RecentSearchesTest, SigningOutKeepsTheEntry) {
  searches().add(u"from:ann"_s);
  const auto before = stored();
  await(session().logout());
  EXPECT_EQ(stored(), before);
}

// The limit of ten applies when a search is added, not when the entry is read: twelve stored items
// show as twelve, and the next addition cuts them to ten.
TEST_F(RecentSearchesTest, AStoredListLongerThanTenIsReadWhole) {
  QStringList many;
  QString items;
  for (int i = 0; i < 12; ++i) {
    many.append(u"q%1"_s.arg(i));
    // Puts a comma before each item but the first, giving "q0","q1" and so on.
    items += (i ? u","_s : QString()) + u"\"q%1\""_s.arg(i);
  }
  await(prefs->setString(RecentSearches::storeKey,
                         u"{\"userId\":\"usr_ada\",\"items\":["_s + items + u"]}"_s));
  // The entry was changed behind the provider's back; invalidating makes the next read parse it
  // again.
  scope().invalidate(recentSearchesProvider);
  EXPECT_EQ(recent(), many);
  searches().add(u"new"_s);
  EXPECT_EQ(recent().size(), 10);
}

TEST_F(RecentSearchesTest, UnreadableEntriesAreIgnoredWithALogLineAndOverwritten) {
  struct Case {
    QString text;
    // Whether the entry is malformed, which earns a log line, or merely not this user's, which is
    // passed over in silence.
    bool logged;
  };
  for (const Case& c : {Case{u"not json"_s, true}, Case{u"[]"_s, true},
                        Case{u"{\"userId\":\"usr_ada\",\"items\":\"x\"}"_s, true},
                        Case{u"{\"userId\":\"usr_ada\",\"items\":[1]}"_s, true},
                        Case{u"{\"userId\":\"usr_ada\"}"_s, true},
                        // Whose they are is unknown: nobody's, and nothing is wrong with it.
                        Case{u"{\"items\":[\"a\"]}"_s, false},
                        Case{u"{\"userId\":\"usr_bob\",\"items\":[\"a\"]}"_s, false}}) {
    SCOPED_TRACE(c.text.toStdString());
    await(prefs->setString(RecentSearches::storeKey, c.text));
    scope().invalidate(recentSearchesProvider);
    // Capturing starts before recent(), since that read is what parses the entry and logs.
    LogCapture log;
    EXPECT_EQ(recent(), QStringList());
    EXPECT_EQ(log.count(u"Quillpost: ignoring stored recent searches ("_s), c.logged ? 1 : 0);
    // An ignored entry does not block later writes: the next addition replaces it whole.
    searches().add(u"from:ann"_s);
    EXPECT_EQ(stored(), u"{\"userId\":\"usr_ada\",\"items\":[\"from:ann\"]}"_s);
  }
}

TEST_F(RecentSearchesTest, AFailedWriteIsLoggedAndTheListStays) {
  // A folder where the file should be: the store cannot replace it.
  ASSERT_TRUE(QFile::remove(prefs->filePath()) || !QFile::exists(prefs->filePath()));
  // Creates a folder at the very path of the preferences file, which makes the write fail.
  ASSERT_TRUE(QDir().mkpath(prefs->filePath()));
  LogCapture log;
  searches().add(u"from:ann"_s);
  EXPECT_EQ(recent(), QStringList{u"from:ann"_s});
  // The failure is reported after add() has returned, so the test waits for the log line and then
  // checks the list once more.
  ASSERT_TRUE(spinUntil([&] { return log.count(u"Quillpost: could not save searches ("_s) == 1; }));
  EXPECT_EQ(recent(), QStringList{u"from:ann"_s});
  // Removes the folder again, as it stands where a file belongs.
  QDir(prefs->filePath()).removeRecursively();
}

}  // namespace
}  // namespace qp::test
