/*
 * Gives tests a private folder on disk and raw access to file bytes. A TempFolder creates its
 * directory when constructed and deletes the whole tree when destroyed, so handles on files inside
 * must be closed by then. ReadBytes and WriteBytes take any path and do not depend on the folder
 * class.
 */
#pragma once

#include <windows.h>

#include <string>

namespace qp::test {

// A fresh folder under the user's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The process id separates parallel test programs. The counter separates folders made within
    // one tick, because GetTickCount64 advances in steps of several milliseconds.
    path_ = std::wstring(base) + L"qp-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() { RemoveTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  // Works depth first, because RemoveDirectoryW only deletes an empty folder.
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        // Following "." or ".." would recurse into the same folder again or climb out of it.
        if (name == L"." || name == L"..") continue;
        const std::wstring full = folder + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full);
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(find, &entry));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }

  std::wstring path_;
  static inline int counter_ = 0;
};

// The whole contents of a file, or "<missing>".
inline std::string ReadBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Every failure to open gives this text, a sharing conflict included, not just an absent file.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string contents;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    contents.append(buffer, read);
  }
  CloseHandle(file);
  return contents;
}

inline void WriteBytes(const std::wstring& path, const std::string& contents) {
  // CREATE_ALWAYS empties an existing file, so no old tail remains after shorter contents.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace qp::test
