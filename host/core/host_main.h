#pragma once

#include <string>
#include <vector>

namespace qp::host {

// What the engine is started from; the platform turns the names into absolute paths under the
// program's own folder, never the current directory.
struct EngineProject {
  std::string dataFolder;
  std::string assetsFolder;            // inside dataFolder
  std::string icuDataFile;             // inside dataFolder
  std::string appLibrary;              // inside dataFolder
  std::vector<std::string> arguments;  // UTF-8, without the program path
};

EngineProject engineProjectFromDataFolder(const std::string& dataFolder);

struct Point {
  int x = 0;
  int y = 0;
};
struct Size {
  int width = 0;
  int height = 0;
};

// The main window as the host asks for it, in units of 1/96 inch.
struct WindowRequest {
  std::string title;
  Point origin;
  Size size;
};
WindowRequest mainWindowRequest();

// The system calls the start-up order runs over. Windows implements them with Win32, Linux
// with POSIX and the engine's own window; the tests record them.
class HostPlatform {
 public:
  virtual ~HostPlatform() = default;
  // True when a running instance took this launch over.
  virtual bool handOverToRunningInstance() = 0;
  virtual void attachConsole() = 0;
  virtual void enterComApartment() = 0;
  virtual void leaveComApartment() = 0;
  virtual std::vector<std::string> commandLineArguments() = 0;
  // Makes the window and starts the engine in it; false when either failed.
  virtual bool createWindow(const EngineProject& project, const WindowRequest& request) = 0;
  // Runs until the window has closed; answers the code the loop ended with.
  virtual int runMessageLoop() = 0;
  virtual void destroyWindow() = 0;
};

// The start-up order of the program; answers the process exit code.
int runHost(HostPlatform& platform);

}  // namespace qp::host
