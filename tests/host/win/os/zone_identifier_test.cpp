#include "platform/os/win/zone_identifier.h"

#include "platform/os/win/win_file.h"

#include <gtest/gtest.h>

#include "os/temp_folder.h"

namespace {

using qp::os::LongPathForm;
using qp::test::ReadBytes;
using qp::test::TempFolder;
using qp::test::WriteBytes;

// Wine keeps the stream as a sibling file, so this checks the bytes and the stream's name,
// not that NTFS made it an alternate data stream.
TEST(InternetZoneMark, StreamHoldsExactlyTheTwoLines) {
  TempFolder folder;
  const std::wstring file = folder.file(L"report.pdf");
  WriteBytes(file, "%PDF-1.7");
  std::string error;

  ASSERT_TRUE(qp::os::WriteInternetZoneMark(file, error)) << error;

  EXPECT_EQ(ReadBytes(file + L":Zone.Identifier"), "[ZoneTransfer]\r\nZoneId=3\r\n");
  EXPECT_EQ(ReadBytes(file), "%PDF-1.7");
}

TEST(InternetZoneMark, ReplacesAnOlderMark) {
  TempFolder folder;
  const std::wstring file = folder.file(L"a.txt");
  WriteBytes(file, "x");
  WriteBytes(file + L":Zone.Identifier", "[ZoneTransfer]\r\nZoneId=0\r\nReferrerUrl=local\r\n");
  std::string error;

  ASSERT_TRUE(qp::os::WriteInternetZoneMark(file, error)) << error;

  EXPECT_EQ(ReadBytes(file + L":Zone.Identifier"), "[ZoneTransfer]\r\nZoneId=3\r\n");
}

TEST(InternetZoneMark, MissingFolderIsAnError) {
  TempFolder folder;
  std::string error;

  EXPECT_FALSE(qp::os::WriteInternetZoneMark(folder.file(L"gone\\a.txt"), error));
  EXPECT_NE(error.find("could not create"), std::string::npos) << error;
}

struct LongPathCase {
  const char* name;
  std::wstring path;
  std::wstring expected;
};

// Named by its case: printed as bytes, the test's name would carry the strings' addresses.
void PrintTo(const LongPathCase& c, std::ostream* out) { *out << c.name; }

class LongPathFormOf : public testing::TestWithParam<LongPathCase> {};

TEST_P(LongPathFormOf, IsAbsoluteNormalisedAndPrefixed) {
  EXPECT_EQ(LongPathForm(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongPathFormOf,
    testing::Values(
        LongPathCase{"Drive", L"C:\\Downloads\\a.txt", L"\\\\?\\C:\\Downloads\\a.txt"},
        LongPathCase{"ForwardSlashesAndDots", L"C:/Downloads/./x/../a.txt",
                     L"\\\\?\\C:\\Downloads\\a.txt"},
        LongPathCase{"Share", L"\\\\server\\share\\a.txt", L"\\\\?\\UNC\\server\\share\\a.txt"},
        LongPathCase{"AlreadyLong", L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
        LongPathCase{"Device", L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
        LongPathCase{"Empty", L"", L""}),
    [](const testing::TestParamInfo<LongPathCase>& info) { return std::string(info.param.name); });

// A download whose full name is just below MAX_PATH, or past it: the stream's name is 16
// characters longer, so through the short form the mark would not be written.
class InternetZoneMarkLongName : public testing::TestWithParam<size_t> {};

TEST_P(InternetZoneMarkLongName, IsWritten) {
  TempFolder folder;
  const size_t length = GetParam();
  std::wstring file = folder.path() + L"\\";
  std::wstring sub;
  if (length > 250) {  // one name is at most 255 characters
    sub = file + std::wstring(120, L's');
    ASSERT_TRUE(CreateDirectoryW(LongPathForm(sub).c_str(), nullptr));
    file = sub + L"\\";
  }
  file += std::wstring(length - file.size() - 4, L'n') + L".txt";
  ASSERT_EQ(file.size(), length);
  WriteBytes(LongPathForm(file), "x");
  std::string error;

  ASSERT_TRUE(qp::os::WriteInternetZoneMark(file, error)) << error;

  EXPECT_EQ(ReadBytes(LongPathForm(file) + L":Zone.Identifier"), "[ZoneTransfer]\r\nZoneId=3\r\n");
  DeleteFileW((LongPathForm(file) + L":Zone.Identifier").c_str());
  DeleteFileW(LongPathForm(file).c_str());
  if (!sub.empty()) RemoveDirectoryW(LongPathForm(sub).c_str());
}

INSTANTIATE_TEST_SUITE_P(Lengths, InternetZoneMarkLongName,
                         testing::Values(size_t{244}, size_t{259}, size_t{300}));

}  // namespace
