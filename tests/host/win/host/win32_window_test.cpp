/*
 * Drives real windows through creation, DPI changes, closing, resizing and theme switches, and
 * checks what Windows then reports about them. EngineWindow tests run against the fake engine,
 * which is steered by environment variables and posted messages and leaves a log to read. Those
 * variables, the window class, the attribute setter and the thread's message queue outlive a
 * single test, so each test resets what it changed.
 */
#include "win32/win32_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fake_engine/fake_engine.h"
#include "host/theme_registry.h"
#include "os/temp_folder.h"
#include "win32/engine_window.h"
#include "win32/system_theme.h"

namespace {

using qp::host::EngineWindow;
using qp::host::NativeEngineProject;
using qp::host::Win32Window;

void SetEnv(const char* name, const char* value) {
  _putenv_s(name, value);
}

RECT WindowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Takes messages off the queue and dispatches them until WM_QUIT turns up or the queue is empty.
// The quit message is removed, so it cannot leak into the next check; without one, code keeps its
// old value.
bool QuitPosted(WPARAM* code) {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      *code = message.wParam;
      return true;
    }
    DispatchMessageW(&message);
  }
  return false;
}

bool ClassRegistered() {
  WNDCLASSW windowClass{};
  return GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kClassName, &windowClass) != 0;
}

class DpiScope {
 public:
  explicit DpiScope(const char* dpi) { SetEnv("QP_FAKE_DPI", dpi); }
  // An empty value removes the variable, which brings the fake engine back to 96 DPI even if an
  // assertion leaves the test early.
  ~DpiScope() { SetEnv("QP_FAKE_DPI", ""); }
};

// In expected, right and bottom hold the width and height, not coordinates; the test compares them
// with differences.
struct Geometry {
  const char* dpi;
  RECT expected;  // left, top, right, bottom
};

void PrintTo(const Geometry& geometry, std::ostream* out) {
  *out << geometry.dpi << " dpi";
}

class WindowGeometry : public testing::TestWithParam<Geometry> {};

// Origin (10, 10) and size 1280×720 in 1/96 inch, times DPI/96, truncated.
TEST_P(WindowGeometry, ScalesByTheMonitorDpi) {
  // Must come before Create, which asks for the DPI to work out the window's size.
  DpiScope dpi(GetParam().dpi);
  Win32Window window;
  ASSERT_TRUE(window.Create(L"Quillpost", {10, 10}, {1280, 720}));

  const RECT rect = WindowRect(window.Handle());
  EXPECT_EQ(rect.left, GetParam().expected.left);
  EXPECT_EQ(rect.top, GetParam().expected.top);
  EXPECT_EQ(rect.right - rect.left, GetParam().expected.right);
  EXPECT_EQ(rect.bottom - rect.top, GetParam().expected.bottom);
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
}

// At 168 DPI the factor is 1.75: the origin 10 becomes 17.5 and is cut to 17, while 1280 by 720
// becomes exactly 2240 by 1260.
INSTANTIATE_TEST_SUITE_P(Dpi, WindowGeometry,
                         testing::Values(Geometry{"96", {10, 10, 1280, 720}},
                                         Geometry{"120", {12, 12, 1600, 900}},
                                         Geometry{"144", {15, 15, 1920, 1080}},
                                         Geometry{"168", {17, 17, 2240, 1260}}),
                         [](const auto& info) { return std::string(info.param.dpi); });

TEST(Scaled, TruncatesTowardZero) {
  EXPECT_EQ(qp::host::Scaled(10, 1.75), 17);
  EXPECT_EQ(qp::host::Scaled(10, 1.25), 12);
  EXPECT_EQ(qp::host::Scaled(1280, 1.0), 1280);
  // -12.5 becomes -12; rounding down would give -13.
  EXPECT_EQ(qp::host::Scaled(-10, 1.25), -12);
}

TEST(Win32Window, DpiChangeMovesToTheSuggestedRectangle) {
  Win32Window window;
  ASSERT_TRUE(window.Create(L"Quillpost", {10, 10}, {1280, 720}));
  // The suggested rectangle is already scaled (1280 times 120/96 is 1600), so the window has to
  // take it as it is and not scale it again.
  RECT suggested{40, 50, 40 + 1600, 50 + 900};

  SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
               reinterpret_cast<LPARAM>(&suggested));

  const RECT rect = WindowRect(window.Handle());
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 50);
  EXPECT_EQ(rect.right - rect.left, 1600);
  EXPECT_EQ(rect.bottom - rect.top, 900);
}

TEST(Win32Window, ClosingPostsQuitOnlyWhenAsked) {
  for (bool quit : {false, true}) {
    Win32Window window;
    ASSERT_TRUE(window.Create(L"Quillpost", {10, 10}, {1280, 720}));
    window.SetQuitWhenClosed(quit);
    SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    // 99 is a value the window does not post, so the later check for 0 proves that the code was
    // really delivered.
    WPARAM code = 99;
    EXPECT_EQ(QuitPosted(&code), quit);
    if (quit) {
      EXPECT_EQ(code, 0u);
    }
    EXPECT_EQ(window.Handle(), nullptr);
  }
}

// The inner scope destroys the second window first. The class must survive that, because the first
// window still uses it, and go away only with the last object.
TEST(Win32Window, ClassIsUnregisteredWithTheLastWindowObject) {
  {
    Win32Window first;
    ASSERT_TRUE(first.Create(L"one", {10, 10}, {200, 100}));
    {
      Win32Window second;
      ASSERT_TRUE(second.Create(L"two", {10, 10}, {200, 100}));
    }
    EXPECT_TRUE(ClassRegistered());
    EXPECT_TRUE(IsWindow(first.Handle()));
  }
  EXPECT_FALSE(ClassRegistered());
}

HWND ChildOf(HWND parent) {
  return GetWindow(parent, GW_CHILD);
}

class EngineWindowTest : public testing::Test {
 protected:
  // The paths need not exist, since the fake engine logs them without opening anything.
  NativeEngineProject Project() {
    return {L"C:\\q\\data\\assets", L"C:\\q\\data\\icudtl.dat", L"C:\\q\\data\\app.so", {"--one"}};
  }
};

TEST_F(EngineWindowTest, ViewFillsTheClientAreaAndFollowsItsSize) {
  EngineWindow window(Project());
  ASSERT_TRUE(window.Create(L"Quillpost", {10, 10}, {1280, 720}));
  HWND view = ChildOf(window.Handle());
  ASSERT_NE(view, nullptr);

  RECT client = window.ClientRect();
  RECT viewRect{};
  GetClientRect(view, &viewRect);
  EXPECT_EQ(viewRect.right, client.right);
  EXPECT_EQ(viewRect.bottom, client.bottom);

  // The size change reaches the window before SetWindowPos returns, so the view can be measured
  // straight away.
  SetWindowPos(window.Handle(), nullptr, 0, 0, 900, 600, SWP_NOZORDER | SWP_NOMOVE);
  client = window.ClientRect();
  GetClientRect(view, &viewRect);
  EXPECT_EQ(viewRect.right, client.right);
  EXPECT_EQ(viewRect.bottom, client.bottom);
}

TEST_F(EngineWindowTest, HiddenUntilTheEnginesFirstFrame) {
  EngineWindow window(Project());
  ASSERT_TRUE(window.Create(L"Quillpost", {10, 10}, {1280, 720}));
  EXPECT_FALSE(IsWindowVisible(window.Handle()));

  // SendMessageW returns only after the frame callback has run, so visibility can be checked
  // without pumping messages.
  SendMessageW(window.Handle(), QP_FAKE_DRAW_FRAME, 0, 0);

  EXPECT_TRUE(IsWindowVisible(window.Handle()));
  EXPECT_FALSE(IsIconic(window.Handle()));
}

TEST_F(EngineWindowTest, FontChangeReloadsTheEnginesFonts) {
  qp::test::TempFolder folder;
  const std::wstring log = folder.file(L"engine.log");
  // The log path is needed twice: as UTF-8 for the environment variable and as wide text for
  // reading the file. The count includes the terminator, hence the minus one.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, log.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string path(static_cast<size_t>(bytes - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, log.c_str(), -1, path.data(), bytes, nullptr, nullptr);
  SetEnv("QP_FAKE_ENGINE_LOG", path.c_str());
  {
    EngineWindow window(Project());
    ASSERT_TRUE(window.Create(L"Quillpost", {10, 10}, {1280, 720}));
    SendMessageW(window.Handle(), WM_FONTCHANGE, 0, 0);
  }
  // Cleared only after the inner scope has destroyed the window; any earlier and the "destroy"
  // line would be missing from the log.
  SetEnv("QP_FAKE_ENGINE_LOG", "");
  const std::string lines = qp::test::ReadBytes(log);
  EXPECT_NE(lines.find("reload-fonts\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("destroy\n"), std::string::npos) << lines;
}

TEST_F(EngineWindowTest, EngineThatCannotStartFailsCreate) {
  SetEnv("QP_FAKE_ENGINE_FAIL", "1");
  EngineWindow window(Project());
  const bool created = window.Create(L"Quillpost", {10, 10}, {1280, 720});
  // Reset before the assertion, so a failing check cannot leave later tests with an engine that
  // refuses to start.
  SetEnv("QP_FAKE_ENGINE_FAIL", "");
  EXPECT_FALSE(created);
}

std::vector<BOOL> g_darkValues;
HRESULT RecordDark(HWND, DWORD, const void* value, DWORD) {
  g_darkValues.push_back(*static_cast<const BOOL*>(value));
  return S_OK;
}

// Two attribute calls are expected: FALSE from Create, with the registry at 1, and TRUE from the
// colour message after the switch to 0. The message is what makes the window read the value again,
// as the registry write alone tells it nothing.
TEST(Win32Window, FrameFollowsAThemeSwitchWhileRunning) {
  qp::test::ThemeRegistry registry;
  g_darkValues.clear();
  qp::host::SetWindowAttributeSetter(&RecordDark);
  registry.Set(1);
  Win32Window window;
  ASSERT_TRUE(window.Create(L"Quillpost", {10, 10}, {1280, 720}));

  registry.Set(0);
  SendMessageW(window.Handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  qp::host::SetWindowAttributeSetter(nullptr);

  EXPECT_EQ(g_darkValues, (std::vector<BOOL>{FALSE, TRUE}));
}

}  // namespace
