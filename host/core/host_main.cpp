#include "core/host_main.h"

namespace qp::host {

namespace {

// Destroys the window object on every way out, as a scoped window would.
class WindowGuard final {
 public:
  explicit WindowGuard(HostPlatform& platform) : platform_(platform) {}
  ~WindowGuard() { platform_.destroyWindow(); }
  WindowGuard(const WindowGuard&) = delete;
  WindowGuard& operator=(const WindowGuard&) = delete;

 private:
  HostPlatform& platform_;
};

}  // namespace

EngineProject engineProjectFromDataFolder(const std::string& dataFolder) {
  EngineProject project;
  project.dataFolder = dataFolder;
  project.assetsFolder = "assets";
  project.icuDataFile = "icudtl.dat";
  project.appLibrary = "app.so";
  return project;
}

WindowRequest mainWindowRequest() {
  return {"Quillpost", {10, 10}, {1280, 720}};
}

int runHost(HostPlatform& platform) {
  if (platform.handOverToRunningInstance()) return 0;
  platform.attachConsole();
  platform.enterComApartment();

  EngineProject project = engineProjectFromDataFolder("data");
  project.arguments = platform.commandLineArguments();

  WindowGuard guard(platform);
  if (!platform.createWindow(project, mainWindowRequest())) return 1;
  // A run the application library ends itself (a failed background start) keeps its code.
  const int code = platform.runMessageLoop();
  platform.leaveComApartment();
  return code;
}

}  // namespace qp::host
