/*
 * Wraps one top-level Win32 window and ties its messages to a C++ object. Create passes the object
 * to the system, WindowProcedure stores it with the window on WM_NCCREATE, and later messages
 * reach the virtual HandleMessage through that stored pointer. Teardown meets in Destroy, whether
 * it starts from code or from the user closing the window. The window class is shared between
 * objects, registered on first use and dropped with the last object.
 */
#include "win32/win32_window.h"

#include "engine/quillpost_engine.h"
#include "win32/system_theme.h"

namespace qp::host {

namespace {

constexpr int kIconResource = 101;

using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);

// Older systems lack it; the frame is then simply not scaled by the system.
void EnableFrameScaling(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (user32 == nullptr) return;
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
  FreeLibrary(user32);
}

}  // namespace

// Counts window objects, not open windows: an object without a window still keeps the class
// registered.
int Win32Window::liveWindows_ = 0;
bool Win32Window::classRegistered_ = false;

Win32Window::Win32Window() {
  ++liveWindows_;
}

Win32Window::~Win32Window() {
  // Lowered before Destroy, which unregisters the class only when it finds the count at 0.
  --liveWindows_;
  Destroy();
}

double ScaleForOrigin(Point origin) {
  HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  // 96 DPI is the unscaled size: a monitor at 144 gives 1.5.
  return QpGetDpiForMonitor(monitor) / 96.0;
}

int Scaled(int value, double scale) {
  // The fraction is cut off: 101 at 1.25 is 126.25 and becomes 126.
  return static_cast<int>(value * scale);
}

void Win32Window::RegisterWindowClass() {
  if (classRegistered_) return;
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &Win32Window::WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;  // the engine paints everything; no flash before it
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);
  classRegistered_ = true;
}

bool Win32Window::Create(const std::wstring& title, Point origin, Size size) {
  // Drops an earlier window of this object. The class survives, because this object itself is
  // counted.
  Destroy();
  RegisterWindowClass();
  const double scale = ScaleForOrigin(origin);
  // The style lacks WS_VISIBLE, so the window stays hidden until Show. The last argument is what
  // WM_NCCREATE hands back as the object.
  HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                Scaled(origin.x, scale), Scaled(origin.y, scale),
                                Scaled(size.width, scale), Scaled(size.height, scale), nullptr,
                                nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;
  ApplySystemTheme(window);
  return OnCreated();
}

void Win32Window::Destroy() {
  // Runs even when no window exists, as on a first Create, and again if the object is destroyed
  // later, so overrides must cope with having nothing to release.
  OnDestroyed();
  child_ = nullptr;
  if (window_ != nullptr) {
    HWND window = window_;
    window_ = nullptr;
    // A window destroyed from here must not call back into an object being torn down.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  if (liveWindows_ == 0 && classRegistered_) {
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    classRegistered_ = false;
  }
}

RECT Win32Window::ClientRect() const {
  RECT frame{};
  GetClientRect(window_, &frame);
  return frame;
}

void Win32Window::AttachChildView(HWND child) {
  child_ = child;
  const RECT frame = ClientRect();
  // Comes before the move, because a child's position is measured from its parent's client area.
  SetParent(child, window_);
  MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
             TRUE);
  SetFocus(child);
}

void Win32Window::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
  // The object arrives with this message. Any message sent earlier finds no stored pointer and
  // gets the default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableFrameScaling(window);
    // Set here and not from CreateWindowExW's return, so that handlers running during creation
    // already have the handle.
    self->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) return self->HandleMessage(window, message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // The system is already destroying this window; clearing the handle keeps Destroy from
      // calling DestroyWindow on it again.
      window_ = nullptr;
      Destroy();
      // Only a window destroyed from outside Destroy gets here. Destroy cuts the link to the
      // object first, so replacing a window does not end the message loop.
      if (quitWhenClosed_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      // Windows supplies a rectangle already sized for the new DPI, so no scaling is done here.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // Size messages also come during creation, before a child is attached.
      if (child_ != nullptr) {
        const RECT frame = ClientRect();
        MoveWindow(child_, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      // Keyboard input belongs to the engine's view, so the focus is passed on to it when the
      // frame is activated.
      if (child_ != nullptr) SetFocus(child_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace qp::host
