/*
 * Runs runHost against a platform object that logs its calls and returns preset answers, so the
 * order of start-up and shut-down can be checked as a plain list. Each test builds its own
 * platform, changes a preset where it needs another outcome, and then compares the exit code, the
 * call list or the values given to createWindow. The lists are compared whole, so a step added,
 * dropped or moved in runHost fails the tests that expect one.
 */
#include "core/host_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qp::host::EngineProject;
using qp::host::WindowRequest;

// Records every call in order and answers as the test sets it up.
class RecordingPlatform final : public qp::host::HostPlatform {
 public:
  // The defaults describe an ordinary run: no hand-over, a window that opens and a loop that ends
  // with 0.
  bool handOver = false;
  bool createSucceeds = true;
  int loopCode = 0;
  std::vector<std::string> calls;
  // Copies taken in createWindow, so they can still be read after runHost has returned.
  EngineProject project;
  WindowRequest request;

  // note returns void, so the comma operator logs the call first and then yields the preset
  // answer.
  bool handOverToRunningInstance() override { return note("handOver"), handOver; }
  void attachConsole() override { note("console"); }
  void enterComApartment() override { note("comEnter"); }
  void leaveComApartment() override { note("comLeave"); }
  std::vector<std::string> commandLineArguments() override {
    note("arguments");
    return {"-platform", "x", ""};
  }
  bool createWindow(const EngineProject& p, const WindowRequest& r) override {
    note("create");
    project = p;
    request = r;
    return createSucceeds;
  }
  int runMessageLoop() override { return note("loop"), loopCode; }
  void destroyWindow() override { note("destroy"); }

 private:
  void note(const char* call) { calls.emplace_back(call); }
};

TEST(RunHost, HandedOverLaunchExitsZeroBeforeAnythingElse) {
  RecordingPlatform platform;
  platform.handOver = true;
  EXPECT_EQ(qp::host::runHost(platform), 0);
  EXPECT_EQ(platform.calls, std::vector<std::string>{"handOver"});
}

TEST(RunHost, FailedWindowExitsOneWithoutALoop) {
  RecordingPlatform platform;
  platform.createSucceeds = false;
  EXPECT_EQ(qp::host::runHost(platform), 1);
  // A failed create is still followed by destroy, while the loop is not entered.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"handOver", "console", "comEnter",
                                                      "arguments", "create", "destroy"}));
}

TEST(RunHost, ClosedWindowExitsZeroAfterLeavingCom) {
  RecordingPlatform platform;
  EXPECT_EQ(qp::host::runHost(platform), 0);
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"handOver", "console", "comEnter", "arguments", "create",
                                      "loop", "comLeave", "destroy"}));
}

TEST(RunHost, RunEndedByTheLibraryKeepsItsCode) {
  RecordingPlatform platform;
  platform.loopCode = 1;
  EXPECT_EQ(qp::host::runHost(platform), 1);
}

TEST(RunHost, EngineProjectAndWindow) {
  RecordingPlatform platform;
  qp::host::runHost(platform);
  EXPECT_EQ(platform.project.dataFolder, "data");
  EXPECT_EQ(platform.project.icuDataFile, "icudtl.dat");
  EXPECT_EQ(platform.project.appLibrary, "app.so");
  // The empty third argument must arrive too; dropping it would shift later positions.
  EXPECT_EQ(platform.project.arguments, (std::vector<std::string>{"-platform", "x", ""}));
  EXPECT_EQ(platform.request.title, "Quillpost");
  EXPECT_EQ(platform.request.origin.x, 10);
  EXPECT_EQ(platform.request.origin.y, 10);
  EXPECT_EQ(platform.request.size.width, 1280);
  EXPECT_EQ(platform.request.size.height, 720);
}

}  // namespace
