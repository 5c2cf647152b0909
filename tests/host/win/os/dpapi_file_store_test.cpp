/*
 * Exercises an encrypted key-value file through its public calls, each test working on a path
 * inside its own temporary folder. Plain tests cover round trips, removal, a missing file, a
 * locked file and text that is not UTF-8. A parameterised fixture writes a damaged file first,
 * then checks that reading leaves it alone while a write or a remove gets rid of it with one
 * notice. Raw file bytes are compared beside the store's answers, so a change on disk that the
 * answers do not show is still caught.
 */
#include "platform/os/win/dpapi_file_store.h"

#include <windows.h>

#include <dpapi.h>
#include <gtest/gtest.h>

#include <vector>

#include "os/temp_folder.h"

namespace {

using qp::os::DpapiFileStore;
using qp::test::ReadBytes;
using qp::test::TempFolder;
using qp::test::WriteBytes;

// A failed read is reported here, so an empty result in the callers means the key is absent and
// not that reading broke.
std::optional<std::string> ReadKey(const DpapiFileStore& store, const std::string& key) {
  std::optional<std::string> value;
  std::string error;
  EXPECT_TRUE(store.read(key, value, error)) << error;
  return value;
}

TEST(DpapiFileStore, RoundTripKeepsEveryEntry) {
  TempFolder folder;
  // The test never creates "nested", so the first write has to create the folder itself.
  DpapiFileStore store(folder.file(L"nested\\store.dat"));
  std::string error;
  const std::string session = R"({"serverUrl":"https://mail.example:8443/q","token":"t0k"})";

  ASSERT_TRUE(store.write("quillpost.session", session, error)) << error;
  ASSERT_TRUE(store.write("other", "Grüße \xF0\x9F\x93\xAE", error)) << error;

  // A second object on the same path has to take its answers from the file, not from anything the
  // first one kept in memory.
  DpapiFileStore reopened(folder.file(L"nested\\store.dat"));
  EXPECT_EQ(ReadKey(reopened, "quillpost.session"), session);
  EXPECT_EQ(ReadKey(reopened, "other"), "Grüße \xF0\x9F\x93\xAE");
  EXPECT_EQ(ReadKey(reopened, "absent"), std::nullopt);
}

TEST(DpapiFileStore, FileHoldsNoPlainText) {
  TempFolder folder;
  DpapiFileStore store(folder.file(L"store.dat"));
  std::string error;
  ASSERT_TRUE(store.write("quillpost.session", "secret-bearer-token", error)) << error;

  const std::string bytes = ReadBytes(folder.file(L"store.dat"));
  EXPECT_EQ(bytes.find("secret-bearer-token"), std::string::npos);
  // Key names have to be hidden as well as values.
  EXPECT_EQ(bytes.find("quillpost.session"), std::string::npos);
  // The sibling with the ".new" ending must not be left behind after a successful write.
  EXPECT_EQ(ReadBytes(folder.file(L"store.dat.new")), "<missing>");
}

TEST(DpapiFileStore, RemoveAndRemoveAll) {
  TempFolder folder;
  DpapiFileStore store(folder.file(L"store.dat"));
  std::string error;
  ASSERT_TRUE(store.write("a", "1", error));
  ASSERT_TRUE(store.write("b", "2", error));

  ASSERT_TRUE(store.remove("a", error)) << error;
  ASSERT_TRUE(store.remove("never-there", error)) << error;
  EXPECT_EQ(ReadKey(store, "a"), std::nullopt);
  EXPECT_EQ(ReadKey(store, "b"), "2");

  ASSERT_TRUE(store.removeAll(error)) << error;
  // The map starts with a stale entry to show that readAll replaces its contents and does not
  // merge into them.
  std::map<std::string, std::string> entries{{"stale", "x"}};
  ASSERT_TRUE(store.readAll(entries, error)) << error;
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(store.removeAll(error)) << error;  // nothing left to delete is no failure
}

TEST(DpapiFileStore, MissingFileIsAnEmptyStore) {
  TempFolder folder;
  DpapiFileStore store(folder.file(L"none.dat"));
  std::map<std::string, std::string> entries;
  std::string error;
  EXPECT_TRUE(store.readAll(entries, error)) << error;
  EXPECT_TRUE(entries.empty());
}

// What a file that this user can no longer read looks like: a blob that does not decrypt (the
// profile moved, the key was reset), or one that decrypts to something that is no store.
struct UnreadableFile {
  const char* name;
  // A function and not a finished string, so sealing happens in SetUp and not while the suite is
  // being registered.
  std::string (*bytes)();
};

// Encrypts text with DPAPI for the current user, which lets a test build a file that decrypts but
// holds the wrong content. A failed call gives an empty string.
std::string Sealed(const std::string& plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"test", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return {};
  }
  std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // CryptProtectData allocates the output with LocalAlloc, so it is released here, after the copy
  // above.
  LocalFree(out.pbData);
  return sealed;
}

class DpapiFileStoreUnreadable : public testing::TestWithParam<UnreadableFile> {
 protected:
  void SetUp() override {
    bytes_ = GetParam().bytes();  // sealing is salted: the same text seals differently
    WriteBytes(path_, bytes_);
  }
  DpapiFileStore Store() {
    // The callback captures the fixture, so a store made here must not outlive the test.
    return DpapiFileStore(path_, [this](const std::string& text) { notices_.push_back(text); });
  }
  TempFolder folder_;
  // Built from folder_, which therefore has to be declared before it.
  std::wstring path_ = folder_.file(L"store.dat");
  std::string bytes_;
  std::vector<std::string> notices_;
};

TEST_P(DpapiFileStoreUnreadable, ReadFailsWithoutTouchingTheFile) {
  DpapiFileStore store = Store();
  std::optional<std::string> value;
  std::string error;

  EXPECT_FALSE(store.read("quillpost.session", value, error));
  EXPECT_FALSE(error.empty());
  // Compared with the bytes kept by SetUp, since sealing again would give different ones.
  EXPECT_EQ(ReadBytes(path_), bytes_);
  EXPECT_TRUE(notices_.empty());
}

TEST_P(DpapiFileStoreUnreadable, NextSaveReplacesItWithOneNotice) {
  DpapiFileStore store = Store();
  std::string error;

  ASSERT_TRUE(store.write("quillpost.session", "new", error)) << error;
  // By now the file is a good store again, so this write must add no second notice.
  ASSERT_TRUE(store.write("other", "2", error)) << error;

  EXPECT_EQ(ReadKey(store, "quillpost.session"), "new");
  EXPECT_EQ(ReadKey(store, "other"), "2");
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("replaced"), std::string::npos) << notices_[0];
}

TEST_P(DpapiFileStoreUnreadable, ClearRemovesItWithOneNotice) {
  DpapiFileStore store = Store();
  std::string error;

  // Even removing one key drops the whole file, as no entry in it can be recovered.
  ASSERT_TRUE(store.remove("quillpost.session", error)) << error;
  EXPECT_EQ(ReadBytes(path_), "<missing>");
  EXPECT_EQ(ReadKey(store, "quillpost.session"), std::nullopt);
  EXPECT_EQ(notices_.size(), 1u);
}

// The first case fails at decryption. The others decrypt but hold JSON that is cut off, an array
// where an object is needed, and the number 1 where a text is needed.
INSTANTIATE_TEST_SUITE_P(
    Files, DpapiFileStoreUnreadable,
    testing::Values(UnreadableFile{"NotABlob", [] { return std::string("not an encrypted blob"); }},
                    UnreadableFile{"NoJson", [] { return Sealed("{\"a\":"); }},
                    UnreadableFile{"NoObject", [] { return Sealed(R"(["a","b"])"); }},
                    UnreadableFile{"NoTextValue", [] { return Sealed(R"({"a":1})"); }}),
    [](const testing::TestParamInfo<UnreadableFile>& info) { return std::string(info.param.name); });

// A file that cannot be opened (another program holds it) is no reason to throw it away.
TEST(DpapiFileStore, FileThatCannotBeOpenedIsKept) {
  TempFolder folder;
  const std::wstring path = folder.file(L"store.dat");
  DpapiFileStore store(path);
  std::string error;
  ASSERT_TRUE(store.write("kept", "1", error)) << error;
  const std::string before = ReadBytes(path);
  // Share mode 0 makes every other attempt to open the file fail until the handle is closed.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_FALSE(store.write("other", "2", error));
  EXPECT_FALSE(store.remove("kept", error));
  // Has to come before ReadBytes, which would otherwise answer "<missing>" for the locked file.
  CloseHandle(held);

  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(ReadKey(store, "kept"), "1");
}

TEST(DpapiFileStore, TextThatIsNotUtf8IsRefused) {
  TempFolder folder;
  DpapiFileStore store(folder.file(L"store.dat"));
  std::string error;
  ASSERT_TRUE(store.write("kept", "1", error));

  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte. The refusal must leave
  // the earlier entry readable.
  EXPECT_FALSE(store.write("bad", std::string("\xC3\x28", 2), error));
  EXPECT_EQ(ReadKey(store, "kept"), "1");
  EXPECT_EQ(ReadKey(store, "bad"), std::nullopt);
}

}  // namespace
