/*
 * Checks the conversion of UTF-16 text to UTF-8 and the splitting of a command line into UTF-8
 * arguments. Both are plain functions without shared state; the split gives its arguments in the
 * same encoding and treats malformed text as WideToUtf8 does.
 */
#include "win32/text_conversion.h"

#include <gtest/gtest.h>

namespace {

using qp::host::SplitCommandLine;
using qp::host::WideToUtf8;

struct Conversion {
  const char* name;
  std::wstring text;
  std::string utf8;
};

void PrintTo(const Conversion& conversion, std::ostream* out) {
  *out << conversion.name;
}

class WideToUtf8Test : public testing::TestWithParam<Conversion> {};

TEST_P(WideToUtf8Test, Converts) {
  EXPECT_EQ(WideToUtf8(GetParam().text.c_str()), GetParam().utf8);
}

// A lone surrogate empties the whole result, so the valid "a" and "b" around it are lost too. Some
// literals are split because a hex escape would otherwise swallow a following letter such as "e"
// or "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, WideToUtf8Test,
    testing::Values(Conversion{"Ascii", L"--flag", "--flag"},
                    Conversion{"Latin", L"Gr\u00fc\u00dfe",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e"},
                    Conversion{"SurrogatePair", L"\xD83D\xDCEE", "\xF0\x9F\x93\xAE"},
                    Conversion{"LoneHighSurrogate",
                               L"a\xD800"
                               L"b",
                               ""},
                    Conversion{"LoneLowSurrogate", L"\xDC00", ""}, Conversion{"Empty", L"", ""},
                    Conversion{"StopsAtFirstZero", std::wstring(L"ab\0cd", 5), "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideToUtf8, NullIsEmpty) {
  EXPECT_EQ(WideToUtf8(nullptr), "");
}

// Longer text is cut, not refused: of 40000 units the first 32767 are converted.
TEST(WideToUtf8, ReadsAtMost32767Units) {
  const std::wstring longText(40000, L'x');
  EXPECT_EQ(WideToUtf8(longText.c_str()), std::string(32767, 'x'));
}

// The lone surrogate at the end becomes an empty argument and keeps its place, so the count and
// positions of the arguments are preserved.
TEST(SplitCommandLine, DropsTheProgramAndKeepsOrder) {
  const auto arguments = SplitCommandLine(
      L"\"C:\\Program Files\\Quillpost\\quillpost.exe\" -platform x "
      L"\"quillpost://oauth-complete?accountId=7\" \"two words\" \xD800");
  EXPECT_EQ(arguments,
            (std::vector<std::string>{"-platform", "x", "quillpost://oauth-complete?accountId=7",
                                      "two words", ""}));
}

TEST(SplitCommandLine, ProgramAloneGivesNoArguments) {
  EXPECT_TRUE(SplitCommandLine(L"quillpost.exe").empty());
}

}  // namespace
