#include <windows.h>

#include "core/host_main.h"
#include "win32/win32_platform.h"

// Windows' own entry-point values are unused: the arguments come from the process command
// line, the module from the running program, and the window always comes up normal.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  qp::host::Win32HostPlatform platform;
  return qp::host::runHost(platform);
}
