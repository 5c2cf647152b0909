/*
 * Matches a window's frame to the user's light or dark app setting. ApplySystemTheme reads the
 * registry value anew on each call and sends the result through a replaceable function pointer
 * shared by the whole process.
 */
#include "win32/system_theme.h"

#include <dwmapi.h>

namespace qp::host {

namespace {

constexpr DWORD kImmersiveDarkMode = 20;

HRESULT SetDwmAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
  return DwmSetWindowAttribute(window, attribute, value, size);
}

WindowAttributeSetter g_setter = &SetDwmAttribute;

}  // namespace

std::optional<DWORD> ReadAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

bool DarkFrameFor(DWORD appsUseLightTheme) {
  return appsUseLightTheme == 0;
}

void SetWindowAttributeSetter(WindowAttributeSetter setter) {
  // Null puts the real DWM call back, so the pointer is never null when used.
  g_setter = setter != nullptr ? setter : &SetDwmAttribute;
}

void ApplySystemTheme(HWND window) {
  const std::optional<DWORD> value = ReadAppsUseLightTheme();
  // Without a readable value there is nothing to go by, so the frame is not touched.
  if (!value) return;
  const BOOL dark = DarkFrameFor(*value) ? TRUE : FALSE;
  g_setter(window, kImmersiveDarkMode, &dark, sizeof dark);
}

}  // namespace qp::host
