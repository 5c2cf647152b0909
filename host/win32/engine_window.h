#pragma once

#include <string>
#include <vector>

#include "core/host_main.h"
#include "engine/quillpost_engine.h"
#include "win32/win32_window.h"

namespace qp::host {

// The engine project with absolute paths under the program's folder.
struct NativeEngineProject {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring appLibraryPath;
  std::vector<std::string> arguments;
};
NativeEngineProject ResolveEngineProject(const EngineProject& project,
                                         const std::wstring& programFolder);
// The folder of the running program (never the current directory).
std::wstring ProgramFolder();

// Registers deep links, secure storage and opening URLs, in that order.
void RegisterNativePlugins(QpEngineRef engine);

// The host window with the engine's view in its client area.
class EngineWindow final : public Win32Window {
 public:
  explicit EngineWindow(NativeEngineProject project) : project_(std::move(project)) {}
  ~EngineWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnCreated() override;
  void OnDestroyed() override;

 private:
  static void OnFirstFrame(void* self);
  void DestroyController();

  NativeEngineProject project_;
  QpViewControllerRef controller_ = nullptr;
};

}  // namespace qp::host
