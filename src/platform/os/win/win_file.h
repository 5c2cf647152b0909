#pragma once

#include <windows.h>

#include <string>

namespace qp::os {

// The long-path form of a file's name ("\\?\C:\…", "\\?\UNC\server\share\…"), which
// Windows opens past MAX_PATH: the name made absolute and normalised first, since that form
// takes every character literally. A name already in that form, or one that cannot be made
// absolute, is answered as it is.
std::wstring LongPathForm(const std::wstring& path);

// "0x80070005 Access is denied." style text for a Win32 error code.
std::string WindowsErrorText(DWORD code);

// `missing` is set (and true answered) when the file does not exist.
bool ReadWholeFile(const std::wstring& path, std::string& contents, bool& missing,
                   std::string& error);
// Writes a sibling temporary file, flushes it and moves it over `path`; creates the folder.
bool ReplaceFileContents(const std::wstring& path, const std::string& contents, std::string& error);
bool DeleteFileIfPresent(const std::wstring& path, std::string& error);
// Creates or truncates `path`, writes `contents` and flushes them to disk.
bool WriteFileFlushed(const std::wstring& path, const std::string& contents, std::string& error);

}  // namespace qp::os
