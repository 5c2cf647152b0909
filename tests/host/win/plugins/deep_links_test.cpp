/*
 * Drives the deep-link plug-in inside the test process through its two entrances: a WM_COPYDATA
 * message to its hidden window and a method call on its channel. Links taken from a message leave
 * as events, which the fake engine writes to a log file. The tests read that log back to see what
 * was published. SetUp therefore names the log before it creates the engine, and registers the
 * plug-in before it looks for the window.
 */
#include "plugins/deep_links/deep_links_plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "fake_engine/fake_engine.h"
#include "os/temp_folder.h"

namespace {

// HandOver sends this tag by default; data under a different one is expected to be refused.
constexpr ULONG_PTR kHandOverTag = 0x51504C4B;

std::string Narrow(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // The length -1 makes the count include the terminator, so "ü" reports 3 bytes and the string
  // gets 2.
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

// One fake engine with the deep-link plug-in registered, logging to a fresh file.
class DeepLinksTest : public testing::Test {
 protected:
  void SetUp() override {
    _putenv_s("QP_FAKE_ENGINE_LOG", Narrow(folder_.file(L"engine.log")).c_str());
    QpEngineProjectDesc desc{};
    desc.struct_size = sizeof desc;
    desc.app_library_path = L"C:\\q\\data\\app.so";
    controller_ = QpViewControllerCreate(100, 100, &desc);
    engine_ = QpViewControllerGetEngine(controller_);
    QpDeepLinksPluginRegister(QpEngineGetPluginRegistrar(engine_, QP_DEEP_LINKS_PLUGIN_NAME));
    // A message-only window is not found among the top-level windows, so the search has to start
    // from HWND_MESSAGE.
    window_ = FindWindowExW(HWND_MESSAGE, nullptr, L"QuillpostDeepLinks", nullptr);
  }
  void TearDown() override {
    QpViewControllerDestroy(controller_);
    // An empty value removes the variable from the environment.
    _putenv_s("QP_FAKE_ENGINE_LOG", "");
  }

  LRESULT HandOver(const std::wstring& commandLine, ULONG_PTR tag = kHandOverTag) {
    // The size is in bytes and covers the terminator: "q.exe" has 5 characters and is sent as 12
    // bytes.
    COPYDATASTRUCT data{tag, static_cast<DWORD>((commandLine.size() + 1) * sizeof(wchar_t)),
                        const_cast<wchar_t*>(commandLine.c_str())};
    // SendMessageW returns only after the window has handled the data, so the pointer stays valid
    // and the caller can check the result at once.
    return SendMessageW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }

  // Rereads the log from its start, so each call answers every event of the test so far.
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    std::istringstream log(qp::test::ReadBytes(folder_.file(L"engine.log")));
    const std::string prefix = "send quillpost/deep_links/events ";
    for (std::string line; std::getline(log, line);) {
      if (line.rfind(prefix, 0) == 0) events.push_back(line.substr(prefix.size()));
    }
    return events;
  }

  std::string Invoke(const char* message) {
    char answer[512] = {};
    QpFakeEngineInvoke(engine_, "quillpost/deep_links", message, answer, sizeof answer);
    return answer;
  }

  qp::test::TempFolder folder_;
  QpViewControllerRef controller_ = nullptr;
  QpEngineRef engine_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(DeepLinksTest, HandOverPublishesOnlyQuillpostLinksInOrder) {
  ASSERT_NE(window_, nullptr);
  // Of the arguments after the program, only two are published. The scheme matches in either case
  // and keeps its spelling, while the web address, the flag and the quoted text with a space are
  // dropped.
  EXPECT_EQ(HandOver(L"\"C:\\q\\quillpost.exe\" quillpost://oauth-complete?error=denied "
                     L"https://evil.example --flag QUILLPOST://second \"quillpost:has space\""),
            TRUE);
  EXPECT_EQ(Events(),
            (std::vector<std::string>{R"({"link":"quillpost://oauth-complete?error=denied"})",
                                      R"({"link":"QUILLPOST://second"})"}));
}

TEST_F(DeepLinksTest, LinkTextIsPassedOnEscaped) {
  // The argument arrives with plain quotes around b, which the JSON event has to escape again.
  EXPECT_EQ(HandOver(L"q.exe \"quillpost://x?a=\\\"b\\\"\""), TRUE);
  EXPECT_EQ(Events(), std::vector<std::string>{R"({"link":"quillpost://x?a=\"b\""})"});
}

TEST_F(DeepLinksTest, ForeignOrOversizedDataIsRefused) {
  EXPECT_EQ(HandOver(L"q.exe quillpost://x", 0x1234), FALSE);
  // 18 characters plus 40000 and the terminator make 80038 bytes.
  const std::wstring huge = L"q.exe quillpost://" + std::wstring(40000, L'a');
  EXPECT_EQ(HandOver(huge), FALSE);
  EXPECT_TRUE(Events().empty());
}

TEST_F(DeepLinksTest, InitialLinkComesFromThisProcessesCommandLine) {
  // The test program is started without a "quillpost:" argument.
  EXPECT_EQ(Invoke(R"({"method":"getInitialLink"})"), R"({"result":null})");
  EXPECT_EQ(Invoke(R"({"method":"somethingElse"})"), "");
  EXPECT_EQ(Invoke("not json"), "");
}

}  // namespace
