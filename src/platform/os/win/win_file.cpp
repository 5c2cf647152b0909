/*
 * Wraps Win32 file calls so that they answer a bool and, on failure, a readable text with the path
 * and the system's code. Replacing a file makes the parent folder, writes and flushes a sibling
 * file, then moves it over the target, which keeps its old contents until then. Error texts take
 * their code from GetLastError(), so a failure has to be described before another call can change
 * it.
 */
#include "platform/os/win/win_file.h"

#include <shlobj.h>

#include <cstdio>
#include <memory>

namespace qp::os {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    // CreateFileW reports failure with this value, not null, so unique_ptr would otherwise try to
    // close it.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

std::string Narrow(const std::wstring& text) {
  // The conversion rejects a length of 0, so empty text is answered here. Otherwise the first call
  // measures and the second fills: "é" is one wide character but two bytes.
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  return utf8;
}

std::string Failure(const char* what, const std::wstring& path) {
  return std::string(what) + " " + Narrow(path) + " (" + WindowsErrorText(GetLastError()) + ")";
}

bool EnsureParentFolder(const std::wstring& path, std::string& error) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return true;
  const std::wstring folder = path.substr(0, slash);
  // Creates missing parents too and wants a fully qualified path. A folder that already exists
  // counts as success.
  const int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS) {
    return true;
  }
  // The shell call returns its code instead of setting the last error, where Failure() looks for
  // it.
  SetLastError(static_cast<DWORD>(result));
  error = Failure("could not create the folder", folder);
  return false;
}

}  // namespace

std::wstring LongPathForm(const std::wstring& path) {
  if (path.empty() || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) {
    return path;
  }
  // The measuring call counts the terminator and the filling call does not: C:\a\b.txt gives 11,
  // then 10. A second result that is not smaller means the buffer no longer fits, and the name is
  // returned unchanged.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  // For a share the two leading backslashes are dropped: \\server\share\f becomes
  // \\?\UNC\server\share\f.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return path;
}

std::string WindowsErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer, hence the cast and the LocalFree. Inserts are ignored because
  // no arguments are passed for them. On failure `text` stays null and the number stands alone.
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text != nullptr ? text : L"";
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
    message.pop_back();
  }
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
  return message.empty() ? std::string(number) : std::string(number) + " " + Narrow(message);
}

bool ReadWholeFile(const std::wstring& path, std::string& contents, bool& missing,
                   std::string& error) {
  contents.clear();
  missing = false;
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A missing folder counts as a missing file too.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      missing = true;
      return true;
    }
    error = Failure("could not open", path);
    return false;
  }
  LARGE_INTEGER size{};
  // Exactly 16 MiB is still accepted; the limit also keeps the size within the DWORD that ReadFile
  // takes.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 16 * 1024 * 1024) {
    error = Failure("could not read", path);
    return false;
  }
  contents.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // A short read is a failure, so a caller never takes part of a file for the whole.
  if (!contents.empty() && (!ReadFile(file.get(), contents.data(),
                                      static_cast<DWORD>(contents.size()), &read, nullptr) ||
                            read != contents.size())) {
    error = Failure("could not read", path);
    return false;
  }
  return true;
}

bool WriteFileFlushed(const std::wstring& path, const std::string& contents, std::string& error) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    error = Failure("could not create", path);
    return false;
  }
  DWORD written = 0;
  // The flush also runs for empty contents, and before the handle closes, so the data is on disk
  // before a caller moves the file.
  if ((!contents.empty() && (!WriteFile(file.get(), contents.data(),
                                        static_cast<DWORD>(contents.size()), &written, nullptr) ||
                             written != contents.size())) ||
      !FlushFileBuffers(file.get())) {
    error = Failure("could not write", path);
    return false;
  }
  return true;
}

bool ReplaceFileContents(const std::wstring& path, const std::string& contents,
                         std::string& error) {
  if (!EnsureParentFolder(path, error)) return false;
  // A sibling is normally on the same volume, so the move is a rename. The name is fixed, and a
  // file left from an earlier run is truncated.
  const std::wstring temporary = path + L".new";
  if (!WriteFileFlushed(temporary, contents, error)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The text is built before the cleanup, since DeleteFileW could overwrite the last error.
    error = Failure("could not replace", path);
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

bool DeleteFileIfPresent(const std::wstring& path, std::string& error) {
  if (DeleteFileW(path.c_str())) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
  error = Failure("could not delete", path);
  return false;
}

}  // namespace qp::os
