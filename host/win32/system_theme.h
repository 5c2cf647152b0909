#pragma once

#include <windows.h>

#include <optional>

namespace qp::host {

// "AppsUseLightTheme" of the current user; none when it cannot be read as a DWORD.
std::optional<DWORD> ReadAppsUseLightTheme();
// 0 asks for a dark frame, any other value for a light one.
bool DarkFrameFor(DWORD appsUseLightTheme);

using WindowAttributeSetter = HRESULT (*)(HWND, DWORD, const void*, DWORD);
// The frame's attribute goes through this, so tests can see it (wine's DWM ignores it).
void SetWindowAttributeSetter(WindowAttributeSetter setter);

// Gives the frame the user's app theme; an unreadable value leaves it as it is.
void ApplySystemTheme(HWND window);

}  // namespace qp::host
