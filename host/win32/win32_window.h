#pragma once

#include <windows.h>

#include <string>

#include "core/host_main.h"

namespace qp::host {

// A top-level window of the host's own class; the object lives as long as the native window
// may send it messages.
class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Origin and size are in units of 1/96 inch; the window comes up hidden.
  bool Create(const std::wstring& title, Point origin, Size size);
  void Destroy();
  RECT ClientRect() const;
  void AttachChildView(HWND child);
  void SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }
  void Show();
  HWND Handle() const { return window_; }

  static constexpr const wchar_t* kClassName = L"QuillpostHostWindow";

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnCreated() { return true; }
  virtual void OnDestroyed() {}

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static void RegisterWindowClass();

  bool quitWhenClosed_ = false;
  HWND window_ = nullptr;
  HWND child_ = nullptr;

  static int liveWindows_;
  static bool classRegistered_;
};

// Scale of a window at this origin: the engine's DPI of the nearest monitor over 96.
double ScaleForOrigin(Point origin);
// value × scale, truncated toward zero.
int Scaled(int value, double scale);

}  // namespace qp::host
