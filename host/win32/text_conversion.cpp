/*
 * Turns the UTF-16 command line of Windows into UTF-8 arguments: the system splits it, then each
 * part is converted strictly.
 */
#include "win32/text_conversion.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace qp::host {

namespace {
constexpr size_t kMaxUnits = 32767;
}

std::string WideToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  // Without the terminator in the count, the result's size is the text alone.
  const int units = static_cast<int>(wcsnlen(text, kMaxUnits));
  if (units == 0) return {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string utf8(static_cast<size_t>(bytes), '\0');
  const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(),
                                          bytes, nullptr, nullptr);
  if (written != bytes) return {};
  return utf8;
}

std::vector<std::string> SplitCommandLine(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** parts = CommandLineToArgvW(commandLine, &count);
  if (parts == nullptr) return {};
  std::vector<std::string> arguments;
  // Starts at 1 to leave out the program path. A part that cannot be converted stays as "", so
  // later arguments keep their positions.
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(parts[i]));
  // The system returns the array and its strings as one block, so one call frees both.
  LocalFree(parts);
  return arguments;
}

std::vector<std::string> CommandLineArguments() {
  return SplitCommandLine(GetCommandLineW());
}

}  // namespace qp::host
