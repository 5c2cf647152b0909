#ifdef _WIN32
#include "platform/os/shell_open_win.h"

#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

namespace qp::win {

long long shellOpen(const wchar_t* path) {
  HINSTANCE result = ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL);
  return static_cast<long long>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace qp::win
#endif
