/*
 * Runs the engine on Linux: keeps the program's arguments, builds the data paths from the
 * executable's folder, creates the view and runs its loop. createWindow has to succeed before
 * runMessageLoop, which uses the controller stored there. The view is shown from the next-frame
 * callback, not by createWindow. destroyWindow clears the controller before ending the engine, so
 * a second call does nothing.
 */
#include "linux/linux_platform.h"

#include <unistd.h>

#include <climits>

#include "core/utf8.h"
#include "plugins/deep_links/deep_links_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

namespace qp::host {

namespace {

// The folder of the running program, never the current directory.
std::string programFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string exe(path, static_cast<size_t>(length));
  // For /opt/quill/host the last slash is at index 10, which leaves /opt/quill.
  return exe.substr(0, exe.find_last_of('/'));
}

void registerNativePlugins(QpEngineRef engine) {
  QpDeepLinksPluginRegister(QpEngineGetPluginRegistrar(engine, QP_DEEP_LINKS_PLUGIN_NAME));
  QpSecureStoragePluginRegister(QpEngineGetPluginRegistrar(engine, QP_SECURE_STORAGE_PLUGIN_NAME));
  QpUrlLauncherPluginRegister(QpEngineGetPluginRegistrar(engine, QP_URL_LAUNCHER_PLUGIN_NAME));
}

void showView(void* view) {
  QpViewShow(static_cast<QpViewRef>(view));
}

}  // namespace

LinuxHostPlatform::LinuxHostPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

bool LinuxHostPlatform::handOverToRunningInstance() {
  return QpDeepLinksHandOver();
}

// As on Windows, an argument that is not valid UTF-8 reaches the library empty.
std::vector<std::string> LinuxHostPlatform::commandLineArguments() {
  std::vector<std::string> arguments;
  for (const std::string& argument : arguments_) {
    // Replacing a bad argument instead of dropping it keeps the positions: three arguments with a
    // bad second one still give three.
    arguments.push_back(isValidUtf8(argument) ? argument : std::string());
  }
  return arguments;
}

bool LinuxHostPlatform::createWindow(const EngineProject& project, const WindowRequest& request) {
  const std::string data = programFolder() + "/" + project.dataFolder + "/";
  const std::string assets = data + project.assetsFolder;
  const std::string icu = data + project.icuDataFile;
  const std::string app = data + project.appLibrary;
  std::vector<const char*> argv;
  // These pointers and the path strings last only until this function returns; the engine copies
  // what it keeps.
  for (const std::string& argument : project.arguments) argv.push_back(argument.c_str());

  QpEngineProjectDesc desc{};
  desc.struct_size = sizeof desc;
  desc.assets_path = assets.c_str();
  desc.icu_data_path = icu.c_str();
  desc.app_library_path = app.c_str();
  desc.argc = static_cast<int>(argv.size());
  desc.argv = argv.data();
  // Qt scales by the screen's DPI itself: the size is given in logical pixels.
  controller_ = QpViewControllerCreate(request.size.width, request.size.height, &desc);
  if (controller_ == nullptr) return false;
  QpEngineRef engine = QpViewControllerGetEngine(controller_);
  QpViewRef view = QpViewControllerGetView(controller_);
  // controller_ stays set on this path, so destroyWindow can still release it.
  if (engine == nullptr || view == nullptr) return false;

  QpViewSetTitle(view, request.title.c_str());
  QpViewMove(view, request.origin.x, request.origin.y);
  // The library's entry point runs on the first turn of the event loop, so the plug-ins are
  // registered before it starts.
  registerNativePlugins(engine);
  QpEngineSetNextFrameCallback(engine, &showView, view);
  QpViewControllerForceRedraw(controller_);
  return true;
}

int LinuxHostPlatform::runMessageLoop() {
  return QpEngineRunLoop(QpViewControllerGetEngine(controller_));
}

void LinuxHostPlatform::destroyWindow() {
  if (controller_ == nullptr) return;
  QpViewControllerRef controller = controller_;
  controller_ = nullptr;
  QpViewControllerDestroy(controller);
}

}  // namespace qp::host
