/*
 * Starts the host program as a child process and lets a test watch it from outside. The
 * constructor builds an environment and a pipe for the child's output, and the other methods poll
 * for its window, wait for its end or drain the pipe. The destructor ends a child that is still
 * running, so a failed test leaves none behind.
 */
#include "process/child_process.h"

#include <cstdlib>

namespace qp::test {

namespace {

std::wstring Widen(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units - 1 : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), units);
  return wide;
}

// This process's environment with the given variables added (or replaced).
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  // The block is a run of terminated strings closed by an empty one, so the step is the text's
  // length plus its terminator.
  for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    bool replaced = false;
    for (const auto& [name, value] : extra) {
      // The "=" keeps a name from matching a longer one: PATH must not replace PATHEXT.
      if (text.rfind(Widen(name) + L"=", 0) == 0) replaced = true;
    }
    if (!replaced) block += text + L'\0';
  }
  FreeEnvironmentStringsW(current);
  for (const auto& [name, value] : extra) block += Widen(name) + L"=" + Widen(value) + L'\0';
  // The second terminator in a row marks the end of the block.
  block += L'\0';
  return block;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

// EnumWindows also reports hidden windows, so the host is found before it is shown. Returning
// FALSE stops the search.
BOOL CALLBACK FindHostWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (owner == search->processId && std::wstring(name) == L"QuillpostHostWindow") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (GetTickCount64() < end) {
    if (condition()) return true;
    Sleep(20);
  }
  // One last check after the deadline, so even a wait of 0 tests the condition once.
  return condition();
}

HostProcess::HostProcess(const std::wstring& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE errorWrite = nullptr;
  CreatePipe(&errorRead_, &errorWrite, &inherit, 1 << 16);
  // Both pipe ends were created inheritable; the child must get only the one for writing.
  SetHandleInformation(errorRead_, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = errorWrite;
  startup.hStdError = errorWrite;
  const std::wstring exe = ProgramFolder() + L"\\quillpost.exe";
  // The quotes keep a folder with spaces in one argument. CreateProcessW may write to this buffer,
  // so it cannot be a constant.
  std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
  std::wstring block = EnvironmentBlock(environment);
  PROCESS_INFORMATION info{};
  if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info)) {
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
    CloseHandle(info.hThread);
  }
  // While this copy stayed open, the pipe would never count as closed after the child's end.
  CloseHandle(errorWrite);
}

HostProcess::~HostProcess() {
  if (process_ != nullptr) {
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
    CloseHandle(process_);
  }
  if (errorRead_ != nullptr) CloseHandle(errorRead_);
}

DWORD HostProcess::WaitForExit(DWORD milliseconds) {
  // Running out of time does not stop the child, so a caller may wait again.
  if (WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

HWND HostProcess::WaitForWindow(DWORD milliseconds) {
  WindowSearch search{processId_, nullptr};
  WaitUntil(
      [&] {
        EnumWindows(&FindHostWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      milliseconds);
  return search.found;
}

std::string HostProcess::StandardError() {
  char buffer[4096];
  DWORD read = 0;
  DWORD available = 0;
  // ReadFile would block on an empty pipe while the host runs, so the loop peeks first and reads
  // only what is waiting.
  while (PeekNamedPipe(errorRead_, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
         ReadFile(errorRead_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    error_.append(buffer, read);
  }
  // Output collects in error_, so a repeated call answers everything read so far and not just the
  // new part.
  return error_;
}

}  // namespace qp::test
