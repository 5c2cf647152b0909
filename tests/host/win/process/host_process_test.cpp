// The host program run as a whole under wine, against the fake engine.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "fake_engine/fake_engine.h"
#include "os/temp_folder.h"
#include "process/child_process.h"

namespace {

using qp::test::HostProcess;
using qp::test::TempFolder;
using qp::test::WaitUntil;

std::string Narrow(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // One byte less than reported, because the count includes the terminator.
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

// For a log that does not exist yet this answers the single line "<missing>", which matches none
// of the prefixes used here, so polling can begin before the host has written anything.
std::vector<std::string> LogLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::istringstream stream(qp::test::ReadBytes(path));
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    // The prefix is cut off, so a line equal to the prefix yields an empty string that still
    // counts as found.
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // Unsigned, because a negative char would give a negative index after the shift. The byte 0xC3
  // becomes "c3".
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

class HostProcessTest : public testing::Test {
 protected:
  std::wstring LogPath(const wchar_t* name = L"engine.log") { return folder_.file(name); }
  std::vector<std::pair<std::string, std::string>> Env(
      const std::wstring& log, std::vector<std::pair<std::string, std::string>> more = {}) {
    // Each host gets its log through its own environment block, so two hosts in one test can write
    // to separate files.
    more.emplace_back("QP_FAKE_ENGINE_LOG", Narrow(log));
    return more;
  }
  // Draws the first frame and closes the window; answers the exit code.
  static DWORD ShowAndClose(HostProcess& host, HWND window) {
    PostMessageW(window, QP_FAKE_DRAW_FRAME, 0, 0);
    // The frame is only posted, so the window must be seen before it is closed. A timeout is
    // recorded, but the close still follows and the host can end.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }));
    PostMessageW(window, WM_CLOSE, 0, 0);
    return host.WaitForExit();
  }
  TempFolder folder_;
};

TEST_F(HostProcessTest, StartsHiddenShowsAfterTheFirstFrameAndExitsZeroOnClose) {
  HostProcess host(L"", Env(LogPath()));
  ASSERT_TRUE(host.started());
  HWND window = host.WaitForWindow();
  ASSERT_NE(window, nullptr);
  // The redraw request shows that start-up has got as far as asking for a frame. Checking for a
  // hidden window earlier would prove little.
  ASSERT_TRUE(WaitUntil([&] { return !LinesStartingWith(LogLines(LogPath()), "redraw").empty(); }));
  EXPECT_FALSE(IsWindowVisible(window));

  PostMessageW(window, QP_FAKE_DRAW_FRAME, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }));
  EXPECT_FALSE(IsIconic(window));
  EXPECT_FALSE(IsZoomed(window));
  wchar_t title[32] = {};
  GetWindowTextW(window, title, 32);
  EXPECT_EQ(std::wstring(title), L"Quillpost");

  PostMessageW(window, WM_CLOSE, 0, 0);
  // Waiting for the exit first means the window check below cannot run too early.
  EXPECT_EQ(host.WaitForExit(), 0u);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(HostProcessTest, EngineStartsFromTheDataFolderAndGetsThePluginsInOrder) {
  HostProcess host(L"", Env(LogPath()));
  HWND window = host.WaitForWindow();
  ASSERT_NE(window, nullptr);
  // The host has to end before the log is read, otherwise the final "destroy" line could be
  // absent.
  ASSERT_EQ(ShowAndClose(host, window), 0u);

  const auto lines = LogLines(LogPath());
  const std::string data = Narrow(qp::test::ProgramFolder()) + "\\data\\";
  EXPECT_EQ(LinesStartingWith(lines, "app "), std::vector<std::string>{data + "app.so"});
  EXPECT_EQ(LinesStartingWith(lines, "icu "), std::vector<std::string>{data + "icudtl.dat"});
  EXPECT_EQ(LinesStartingWith(lines, "registrar "),
            (std::vector<std::string>{"QpDeepLinksPlugin", "QpSecureStoragePlugin",
                                      "QpUrlLauncherPlugin"}));
  // Plug-ins first, then the frame callback and the redraw; the engine ends on close.
  std::vector<std::string> order;
  for (const std::string& line : lines) {
    if (line.rfind("controller", 0) == 0 || line.rfind("registrar", 0) == 0 ||
        line == "next-frame-callback" || line == "redraw" || line == "destroy") {
      // Keeps the first word: "registrar QpDeepLinksPlugin" becomes "registrar". A line without a
      // space is kept whole, since find then gives npos.
      order.push_back(line.substr(0, line.find(' ')));
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"controller", "registrar", "registrar", "registrar",
                                             "next-frame-callback", "redraw", "destroy"}));
}

TEST_F(HostProcessTest, ArgumentsArriveInOrderAsUtf8AndALoneSurrogateAsEmpty) {
  // The surrogate \xD800 has no partner and so has no UTF-8 form. It must still arrive as an empty
  // argument, so that those after it keep their positions.
  HostProcess host(
      L"-platform x \"two words\" quillpost://oauth-complete?accountId=7 "
      L"\xD800 Gr\u00fc\u00dfe -reverse",
      Env(LogPath()));
  HWND window = host.WaitForWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(ShowAndClose(host, window), 0u);

  // The log holds arguments as hex, so spaces and non-ASCII bytes compare exactly. The literal
  // with the umlaut is split before its "e", which would otherwise be read as one more digit of
  // the \x9F escape.
  std::vector<std::string> expected;
  for (const char* argument :
       {"-platform", "x", "two words", "quillpost://oauth-complete?accountId=7", "",
        "Gr\xC3\xBC\xC3\x9F"
        "e",
        "-reverse"}) {
    expected.push_back(Hex(argument));
  }
  EXPECT_EQ(LinesStartingWith(LogLines(LogPath()), "arg "), expected);
}

struct DpiCase {
  const char* dpi;
  RECT expected;  // left, top, width, height
};
void PrintTo(const DpiCase& dpi, std::ostream* out) {
  *out << dpi.dpi << " dpi";
}

// HostProcessTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HostDpiTest : public HostProcessTest, public testing::WithParamInterface<DpiCase> {};

TEST_P(HostDpiTest, WindowIsCreatedScaled) {
  HostProcess host(L"", Env(LogPath(), {{"QP_FAKE_DPI", GetParam().dpi}}));
  HWND window = host.WaitForWindow();
  ASSERT_NE(window, nullptr);
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, GetParam().expected.left);
  EXPECT_EQ(rect.top, GetParam().expected.top);
  // The right and bottom fields of the expected RECT hold a width and a height, so they are
  // compared with differences.
  EXPECT_EQ(rect.right - rect.left, GetParam().expected.right);
  EXPECT_EQ(rect.bottom - rect.top, GetParam().expected.bottom);
  EXPECT_EQ(ShowAndClose(host, window), 0u);
}

// Both cases fit a window of 1280 by 720 at 10,10 for 96 dpi. At 120 dpi the factor is 1.25, which
// gives 1600 by 900, and the offset 12.5 is cut to 12. At 144 dpi the factor is 1.5, giving 1920
// by 1080 at 15.
INSTANTIATE_TEST_SUITE_P(Dpi, HostDpiTest,
                         testing::Values(DpiCase{"120", {12, 12, 1600, 900}},
                                         DpiCase{"144", {15, 15, 1920, 1080}}),
                         [](const auto& info) { return std::string(info.param.dpi); });

TEST_F(HostProcessTest, EngineThatCannotStartExitsOneWithItsLineAndNoWindow) {
  HostProcess host(L"", Env(LogPath(), {{"QP_FAKE_ENGINE_FAIL", "1"}}));
  // Waiting for the end first lets the error output and the log be read complete.
  ASSERT_EQ(host.WaitForExit(), 1u);

  EXPECT_NE(host.StandardError().find("Failed to create view controller."), std::string::npos)
      << host.StandardError();
  const auto lines = LogLines(LogPath());
  // The empty string stands for a line that is exactly "failed", as the prefix itself is removed.
  EXPECT_EQ(LinesStartingWith(lines, "failed"), std::vector<std::string>{""});
  EXPECT_TRUE(LinesStartingWith(lines, "registrar").empty());
  EXPECT_TRUE(LinesStartingWith(lines, "next-frame-callback").empty());
}

TEST_F(HostProcessTest, SecondLaunchHandsItsLinkToTheFirstAndExitsZeroBeforeAnyEngine) {
  HostProcess first(L"", Env(LogPath(L"first.log")));
  // The second launch must not start before this window exists, or there might be no running host
  // to take the link.
  HWND window = first.WaitForWindow();
  ASSERT_NE(window, nullptr);

  HostProcess second(L"quillpost://oauth-complete?accountId=3 --ignored",
                     Env(LogPath(L"second.log")));
  EXPECT_EQ(second.WaitForExit(), 0u);
  // No log file at all shows that the second process ended without the fake engine writing a line.
  EXPECT_EQ(qp::test::ReadBytes(LogPath(L"second.log")), "<missing>");

  // Reads the log anew on each call, as the first host is still running and may add the event
  // later.
  const auto sent = [&] {
    return LinesStartingWith(LogLines(LogPath(L"first.log")), "send quillpost/deep_links/events ");
  };
  ASSERT_TRUE(WaitUntil([&] { return !sent().empty(); }));
  // Exactly one event is expected, so "--ignored" must not be passed on as a link.
  EXPECT_EQ(sent(),
            std::vector<std::string>{R"({"link":"quillpost://oauth-complete?accountId=3"})"});
  EXPECT_EQ(ShowAndClose(first, window), 0u);
}

TEST_F(HostProcessTest, HandOverRestoresAMinimisedWindow) {
  HostProcess first(L"", Env(LogPath(L"first.log")));
  HWND window = first.WaitForWindow();
  ASSERT_NE(window, nullptr);
  // The window has to be shown once before it can be minimised, so the test draws the first frame
  // itself.
  PostMessageW(window, QP_FAKE_DRAW_FRAME, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; }));
  // The window belongs to another process; the asynchronous form does not wait for its thread, so
  // the state is polled afterwards.
  ShowWindowAsync(window, SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(window) != FALSE; }));

  HostProcess second(L"quillpost://open", Env(LogPath(L"second.log")));
  EXPECT_EQ(second.WaitForExit(), 0u);

  // Polled, because the second process may exit before the first has finished restoring its
  // window.
  EXPECT_TRUE(WaitUntil([&] { return IsIconic(window) == FALSE; }));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.WaitForExit(), 0u);
}

// A run the application library ends itself (a failed background start) keeps its code.
TEST_F(HostProcessTest, RunEndedByTheLibraryExitsWithItsCode) {
  HostProcess host(L"--unifiedpush-bg", Env(LogPath()));
  HWND window = host.WaitForWindow();
  ASSERT_NE(window, nullptr);

  // The first message parameter, 1, is the code the run ends with, and the process has to pass it
  // on as its exit code.
  PostMessageW(window, QP_FAKE_END_RUN, 1, 0);

  EXPECT_EQ(host.WaitForExit(), 1u);
  // No frame was drawn in this run. The call also answers FALSE for a window that no longer
  // exists.
  EXPECT_FALSE(IsWindowVisible(window));
}

}  // namespace
