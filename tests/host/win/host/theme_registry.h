/*
 * Gives a test control over the real AppsUseLightTheme value of the current user. The constructor
 * remembers the number found there, the setters change it, and the destructor writes it back, so
 * an object must outlive the code that reads the value.
 */
#pragma once

#include <windows.h>

#include <cwchar>
#include <optional>

namespace qp::test {

inline constexpr const wchar_t* kPersonalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets (or removes) the user's value for one test and puts the old state back.
class ThemeRegistry {
 public:
  ThemeRegistry() {
    // Creates the key if the profile lacks it, so the setters also work there.
    RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                    nullptr);
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key_, L"AppsUseLightTheme", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS) {
      saved_ = value;
    }
  }
  ~ThemeRegistry() {
    // An empty saved_ means no value was read at the start, so restoring means deleting.
    if (saved_) {
      Set(*saved_);
    } else {
      Remove();
    }
    RegCloseKey(key_);
  }
  void Set(DWORD value) {
    RegSetValueExW(key_, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                   sizeof value);
  }
  void SetText(const wchar_t* text) {
    // The size is in bytes and includes the terminator: L"0" is 2 units, hence 4 bytes.
    RegSetValueExW(key_, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  }
  void Remove() { RegDeleteValueW(key_, L"AppsUseLightTheme"); }

 private:
  HKEY key_ = nullptr;
  std::optional<DWORD> saved_;
};

}  // namespace qp::test
