/*
 * Checks how ApplySystemTheme turns the user's AppsUseLightTheme registry value into a window
 * attribute. The fixture installs RecordAttribute in place of the real setter, so calls land in
 * g_calls, while ThemeRegistry writes the value a case needs and later restores the old one.
 * Setter, call list and registry are shared by the whole process, so the cases must not run in
 * parallel.
 */
#include "win32/system_theme.h"

#include <gtest/gtest.h>

#include "host/theme_registry.h"

#include <optional>
#include <vector>

namespace {

using qp::host::ApplySystemTheme;
using qp::test::ThemeRegistry;

struct AttributeCall {
  DWORD attribute;
  BOOL value;
};
std::vector<AttributeCall> g_calls;

HRESULT RecordAttribute(HWND, DWORD attribute, const void* value, DWORD size) {
  EXPECT_EQ(size, sizeof(BOOL));
  g_calls.push_back({attribute, *static_cast<const BOOL*>(value)});
  return S_OK;
}

class SystemThemeTest : public testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    qp::host::SetWindowAttributeSetter(&RecordAttribute);
  }
  void TearDown() override { qp::host::SetWindowAttributeSetter(nullptr); }
  ThemeRegistry registry_;
  // The recorder ignores the handle, so any non-null value will do and no window has to be
  // created.
  HWND window_ = reinterpret_cast<HWND>(0x1234);
};

// An empty value means the registry entry is removed; an empty dark means no attribute call is
// expected at all.
struct ThemeCase {
  const char* name;
  std::optional<DWORD> value;
  std::optional<BOOL> dark;
};

void PrintTo(const ThemeCase& theme, std::ostream* out) {
  *out << theme.name;
}

class SystemThemeValues : public SystemThemeTest, public testing::WithParamInterface<ThemeCase> {};

TEST_P(SystemThemeValues, FrameFollowsTheValue) {
  if (GetParam().value) {
    registry_.Set(*GetParam().value);
  } else {
    registry_.Remove();
  }
  ApplySystemTheme(window_);
  if (!GetParam().dark) {
    EXPECT_TRUE(g_calls.empty());
    return;
  }
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].attribute, 20u);
  EXPECT_EQ(g_calls[0].value, *GetParam().dark);
}

// Only 0 asks for a dark frame: 7 is treated as light, just like 1.
INSTANTIATE_TEST_SUITE_P(Cases, SystemThemeValues,
                         testing::Values(ThemeCase{"DarkApps", 0u, TRUE},
                                         ThemeCase{"LightApps", 1u, FALSE},
                                         ThemeCase{"OtherNumber", 7u, FALSE},
                                         ThemeCase{"Missing", std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The text "0" must not be read as the number 0, which would turn the frame dark.
TEST_F(SystemThemeTest, ValueOfAnotherTypeLeavesTheFrame) {
  registry_.SetText(L"0");
  ApplySystemTheme(window_);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
