// Looks at the running client from outside: the engine's view must sit in the host's window as
// a real child window (no caption or frame of its own) that fills its client area, and hold the
// keyboard focus once the window is active. Exit code 0 when it does; what was seen goes to
// the standard output. With --close it sends the window what its close button sends, WM_CLOSE.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  const bool wantFocus = argc > 1 && lstrcmpW(argv[1], L"--focus") == 0;
  const bool close = argc > 1 && lstrcmpW(argv[1], L"--close") == 0;
  HWND host = FindWindowW(L"QuillpostHostWindow", L"Quillpost");
  if (host == nullptr) {
    std::puts("view check: no window \"Quillpost\" of the host's class");
    return 1;
  }
  if (close) {
    const bool posted = PostMessageW(host, WM_CLOSE, 0, 0) != FALSE;
    std::printf("view check: WM_CLOSE %s\n", posted ? "posted" : "not posted");
    return posted ? 0 : 1;
  }
  HWND view = GetWindow(host, GW_CHILD);
  if (view == nullptr) {
    std::puts("view check: the host's window has no child view");
    return 1;
  }
  const LONG_PTR style = GetWindowLongPtrW(view, GWL_STYLE);
  RECT client{};
  RECT frame{};
  GetClientRect(host, &client);
  GetWindowRect(view, &frame);
  const long width = frame.right - frame.left;
  const long height = frame.bottom - frame.top;
  std::printf("view check: view %ldx%ld, host client %ldx%ld, child %d, caption %d, frame %d\n",
              width, height, client.right, client.bottom, (style & WS_CHILD) != 0,
              (style & WS_CAPTION) == WS_CAPTION, (style & WS_THICKFRAME) != 0);
  bool ok = (style & WS_CHILD) != 0 && (style & (WS_CAPTION | WS_THICKFRAME)) == 0 &&
            width == client.right && height == client.bottom;
  if (wantFocus) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(host, nullptr);
    const bool read = GetGUIThreadInfo(thread, &info) != FALSE;
    const bool inView = read && info.hwndFocus != nullptr &&
                        (info.hwndFocus == view || IsChild(view, info.hwndFocus));
    std::printf("view check: keyboard focus %s the view\n", inView ? "in" : "not in");
    ok = ok && inView;
  }
  return ok ? 0 : 1;
}
