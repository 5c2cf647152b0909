/*
 * Checks that the URL plug-in turns down everything it should not open, by sending launch calls
 * through the fake engine and expecting a false result. Each refused address runs as its own test
 * with a new controller and engine.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_engine/fake_engine.h"

namespace {

// Only refusals run here: an accepted URL would really be opened (wine hands it to the
// desktop's browser). The allow-list itself is tested with the portable code.
class UrlLauncherChannel : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    QpEngineProjectDesc desc{};
    desc.struct_size = sizeof desc;
    controller_ = QpViewControllerCreate(100, 100, &desc);
    engine_ = QpViewControllerGetEngine(controller_);
    QpUrlLauncherPluginRegister(QpEngineGetPluginRegistrar(engine_, QP_URL_LAUNCHER_PLUGIN_NAME));
  }
  void TearDown() override { QpViewControllerDestroy(controller_); }
  std::string Call(const std::string& message) {
    char answer[256] = {};
    QpFakeEngineInvoke(engine_, "quillpost/url_launcher", message.c_str(), answer, sizeof answer);
    return answer;
  }
  QpViewControllerRef controller_ = nullptr;
  QpEngineRef engine_ = nullptr;
};

TEST_P(UrlLauncherChannel, LocalProgramsAndOtherSchemesAreNeverLaunched) {
  // The parameter is pasted into the JSON unescaped, so backslashes in the cases are already
  // doubled: C:\\Windows in the list reaches the plug-in as C:\Windows.
  const std::string call =
      std::string(R"({"method":"launch","args":{"url":")") + GetParam() + R"("}})";
  EXPECT_EQ(Call(call), R"({"result":false})");
}

// Besides local paths and foreign schemes, the list holds two faulty web addresses: one with a
// space and one with a single slash after the scheme.
INSTANTIATE_TEST_SUITE_P(Refused, UrlLauncherChannel,
                         testing::Values(R"(C:\\Windows\\System32\\calc.exe)",
                                         "file:///C:/Windows/System32/calc.exe",
                                         R"(\\\\server\\share\\run.exe)", "calc.exe",
                                         "javascript:alert(1)", "ms-settings:privacy",
                                         "https://example.com/a b", "http:/local"));

// Runs once, outside the parameter list, so GetParam must not be called here.
TEST_F(UrlLauncherChannel, MissingUrlOrUnknownMethod) {
  EXPECT_EQ(Call(R"({"method":"launch","args":{}})"), R"({"result":false})");
  // An https address is harmless here, as the unknown method gets no answer and opens nothing.
  EXPECT_EQ(Call(R"({"method":"canLaunch","args":{"url":"https://a.example"}})"), "");
}

}  // namespace
