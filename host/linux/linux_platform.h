#pragma once

#include <string>
#include <vector>

#include "core/host_main.h"
#include "engine/quillpost_engine.h"

namespace qp::host {

// The start-up order's calls on Linux: no console or COM; the engine's view is the window.
class LinuxHostPlatform final : public HostPlatform {
 public:
  LinuxHostPlatform(int argc, char** argv);

  bool handOverToRunningInstance() override;
  void attachConsole() override {}
  void enterComApartment() override {}
  void leaveComApartment() override {}
  std::vector<std::string> commandLineArguments() override;
  bool createWindow(const EngineProject& project, const WindowRequest& request) override;
  int runMessageLoop() override;
  void destroyWindow() override;

 private:
  std::vector<std::string> arguments_;
  QpViewControllerRef controller_ = nullptr;
};

}  // namespace qp::host
