#include "platform/os/win/zone_identifier.h"

#include <gtest/gtest.h>

#include "os/temp_folder.h"

namespace {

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

}  // namespace
