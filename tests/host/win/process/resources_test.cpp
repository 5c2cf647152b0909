// The resources compiled into quillpost.exe: icon group 101, manifest and version block.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/child_process.h"

namespace {

std::wstring HostPath() {
  return qp::test::ProgramFolder() + L"\\quillpost.exe";
}

// Maps the program as a data file anew for each test, so its resources can be read without running
// its code or loading the DLLs it imports.
class HostResources : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(HostPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }
  // Copies the resource out of the module, so the result stays valid after FreeLibrary. A resource
  // that is not there gives an empty string, which then fails the size check or the searches of
  // the calling test.
  std::string Resource(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL data = LoadResource(module_, found);
    return std::string(static_cast<const char*>(LockResource(data)),
                       SizeofResource(module_, found));
  }
  HMODULE module_ = nullptr;
};

TEST_F(HostResources, IconGroup101HoldsSevenSizesOf32Bits) {
  const std::string group = Resource(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  // The group opens with three WORDs, the last of them the count, so the count sits at byte 4 and
  // the entries start at byte 6.
  const auto count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 7);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    // An entry is 14 bytes here, not the 16 of an .ico file, because it ends in a WORD icon id in
    // place of a DWORD file offset. The third one starts at 6 + 14 * 2 = 34.
    const char* entry = group.data() + 6 + 14 * i;  // GRPICONDIRENTRY
    const int width = static_cast<unsigned char>(entry[0]);
    // The width has one byte, so 256 does not fit and is stored as 0.
    sizes.push_back(width == 0 ? 256 : width);
    EXPECT_EQ(*reinterpret_cast<const WORD*>(entry + 6), 32);  // bits per pixel
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST_F(HostResources, ManifestAsksForInvokerLevelAndPerMonitorV2) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  EXPECT_NE(manifest.find(R"(level="asInvoker" uiAccess="false")"), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos);
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
}

std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
    return L"<none>";
  }
  // The length counts the closing null: "Quillpost" comes back as 10 and gives 9 characters. A
  // length of 0 must not be lowered, as UINT would wrap.
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(HostVersion, BlockHoldsTheProgramsTexts) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(HostPath().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(HostPath().c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first, so major is 0 and minor is 1.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));  // .0.1
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));

  EXPECT_EQ(VersionString(block, L"FileDescription"), L"Quillpost");
  EXPECT_EQ(VersionString(block, L"FileVersion"), L"0.1.0+1");
  EXPECT_EQ(VersionString(block, L"InternalName"), L"quillpost");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"quillpost.exe");
  EXPECT_EQ(VersionString(block, L"ProductName"), L"Quillpost");
  EXPECT_EQ(VersionString(block, L"ProductVersion"), L"0.1.0+1");
}

}  // namespace
