#include "platform/os/win/dpapi_file_store.h"

#include <gtest/gtest.h>

#include "os/temp_folder.h"

namespace {

using qp::os::DpapiFileStore;
using qp::test::ReadBytes;
using qp::test::TempFolder;
using qp::test::WriteBytes;

std::optional<std::string> ReadKey(const DpapiFileStore& store, const std::string& key) {
  std::optional<std::string> value;
  std::string error;
  EXPECT_TRUE(store.read(key, value, error)) << error;
  return value;
}

TEST(DpapiFileStore, RoundTripKeepsEveryEntry) {
  TempFolder folder;
  DpapiFileStore store(folder.file(L"nested\\store.dat"));
  std::string error;
  const std::string session = R"({"serverUrl":"https://mail.example:8443/q","token":"t0k"})";

  ASSERT_TRUE(store.write("quillpost.session", session, error)) << error;
  ASSERT_TRUE(store.write("other", "Grüße \xF0\x9F\x93\xAE", error)) << error;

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
  EXPECT_EQ(bytes.find("quillpost.session"), std::string::npos);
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

// A damaged file must fail loudly, and a write must not silently replace what it cannot read.
TEST(DpapiFileStore, DamagedFileFailsAndIsKept) {
  TempFolder folder;
  const std::wstring path = folder.file(L"store.dat");
  WriteBytes(path, "not an encrypted blob");
  DpapiFileStore store(path);
  std::optional<std::string> value;
  std::string error;

  EXPECT_FALSE(store.read("quillpost.session", value, error));
  EXPECT_NE(error.find("could not decrypt"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(store.write("quillpost.session", "x", error));
  EXPECT_EQ(ReadBytes(path), "not an encrypted blob");
}

TEST(DpapiFileStore, TextThatIsNotUtf8IsRefused) {
  TempFolder folder;
  DpapiFileStore store(folder.file(L"store.dat"));
  std::string error;
  ASSERT_TRUE(store.write("kept", "1", error));

  EXPECT_FALSE(store.write("bad", std::string("\xC3\x28", 2), error));
  EXPECT_EQ(ReadKey(store, "kept"), "1");
  EXPECT_EQ(ReadKey(store, "bad"), std::nullopt);
}

}  // namespace
