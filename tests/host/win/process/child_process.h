#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qp::test {

// The host program started as a user would start it, with extra environment variables and
// its standard error stream captured.
class HostProcess {
 public:
  HostProcess(const std::wstring& arguments,
              const std::vector<std::pair<std::string, std::string>>& environment);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  // The exit code, or STILL_ACTIVE when it did not end within the time.
  DWORD WaitForExit(DWORD milliseconds = 15000);
  // The process's main window once it exists (nullptr after the time).
  HWND WaitForWindow(DWORD milliseconds = 15000);
  std::string StandardError();

 private:
  HANDLE process_ = nullptr;
  HANDLE errorRead_ = nullptr;
  DWORD processId_ = 0;
  std::string error_;
};

// The folder of this test program; the host and its DLLs are built next to it.
std::wstring ProgramFolder();
// Polls until the predicate holds or the time is over.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = 15000);

}  // namespace qp::test
