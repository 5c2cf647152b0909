/*
 * Declares the Win32 side of the host's start-up and owns its single window, from createWindow to
 * destroyWindow.
 */
#pragma once

#include <memory>

#include "core/host_main.h"
#include "win32/engine_window.h"

namespace qp::host {

// The start-up order's calls, in Win32.
class Win32HostPlatform final : public HostPlatform {
 public:
  bool handOverToRunningInstance() override;
  void attachConsole() override;
  void enterComApartment() override;
  void leaveComApartment() override;
  std::vector<std::string> commandLineArguments() override;
  bool createWindow(const EngineProject& project, const WindowRequest& request) override;
  int runMessageLoop() override;
  void destroyWindow() override { window_.reset(); }

 private:
  // Null until createWindow and again after destroyWindow, which may also be called with no
  // window.
  std::unique_ptr<EngineWindow> window_;
};

}  // namespace qp::host
