/*
 * Hosts the engine's view inside a plain Win32 window. Paths are first made absolute under the
 * program's folder; once the window exists, OnCreated builds the engine's controller, registers
 * the plugins and attaches the view. The window stays hidden until the engine reports its first
 * frame. Afterwards messages go to the engine first and then to the base window, and the
 * controller is destroyed before the window's own teardown.
 */
#include "win32/engine_window.h"

#include "plugins/deep_links/deep_links_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

namespace qp::host {

namespace {

// Widens byte by byte, which is right for ASCII only; UTF-8 text would come out garbled.
std::wstring AsciiToWide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length is complete. The buffer grows from 260 to 520 units and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

NativeEngineProject ResolveEngineProject(const EngineProject& project,
                                         const std::wstring& programFolder) {
  // With the program in C:\App and a data folder named data, the prefix is C:\App\data\.
  const std::wstring data = programFolder + L"\\" + AsciiToWide(project.dataFolder) + L"\\";
  return {data + AsciiToWide(project.assetsFolder), data + AsciiToWide(project.icuDataFile),
          data + AsciiToWide(project.appLibrary), project.arguments};
}

void RegisterNativePlugins(QpEngineRef engine) {
  QpDeepLinksPluginRegister(QpEngineGetPluginRegistrar(engine, QP_DEEP_LINKS_PLUGIN_NAME));
  QpSecureStoragePluginRegister(QpEngineGetPluginRegistrar(engine, QP_SECURE_STORAGE_PLUGIN_NAME));
  QpUrlLauncherPluginRegister(QpEngineGetPluginRegistrar(engine, QP_URL_LAUNCHER_PLUGIN_NAME));
}

// The controller must go here: once the base destructor runs, its virtual calls no longer reach
// this class's OnDestroyed.
EngineWindow::~EngineWindow() {
  DestroyController();
}

void EngineWindow::DestroyController() {
  if (controller_ == nullptr) return;
  QpViewControllerRef controller = controller_;
  // Cleared before the destroy call, so that messages arriving meanwhile find no controller in
  // HandleMessage, and a second call does nothing.
  controller_ = nullptr;
  QpViewControllerDestroy(controller);
}

bool EngineWindow::OnCreated() {
  if (!Win32Window::OnCreated()) return false;
  DestroyController();

  std::vector<const char*> argv;
  // These pointers borrow from project_, which outlives the controller; the argv array itself
  // lasts only until this method returns.
  for (const std::string& argument : project_.arguments) argv.push_back(argument.c_str());
  QpEngineProjectDesc desc{};
  desc.struct_size = sizeof desc;
  desc.assets_path = project_.assetsPath.c_str();
  desc.icu_data_path = project_.icuDataPath.c_str();
  desc.app_library_path = project_.appLibraryPath.c_str();
  desc.entry_point = nullptr;
  desc.argc = static_cast<int>(argv.size());
  desc.argv = argv.data();

  const RECT frame = ClientRect();
  controller_ = QpViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, &desc);
  if (controller_ == nullptr) return false;
  QpEngineRef engine = QpViewControllerGetEngine(controller_);
  QpViewRef view = QpViewControllerGetView(controller_);
  // The controller stays in controller_ on this failure and is released by the later teardown.
  if (engine == nullptr || view == nullptr) return false;

  RegisterNativePlugins(engine);
  AttachChildView(QpViewGetHwnd(view));
  // The engine that holds the callback is destroyed before this window object.
  QpEngineSetNextFrameCallback(engine, &EngineWindow::OnFirstFrame, this);
  // Asked for after the callback is set: the window is shown only from that callback, so a missed
  // frame would leave it hidden.
  QpViewControllerForceRedraw(controller_);
  return true;
}

void EngineWindow::OnFirstFrame(void* self) {
  static_cast<EngineWindow*>(self)->Show();
}

void EngineWindow::OnDestroyed() {
  DestroyController();
  Win32Window::OnDestroyed();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (controller_ != nullptr) {
    LRESULT result = 0;
    if (QpViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam, lparam,
                                                 &result)) {
      // A message the engine has handled goes no further, so the base class does not act on it.
      return result;
    }
  }
  if (message == WM_FONTCHANGE && controller_ != nullptr) {
    if (QpEngineRef engine = QpViewControllerGetEngine(controller_)) {
      QpEngineReloadSystemFonts(engine);
    }
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace qp::host
