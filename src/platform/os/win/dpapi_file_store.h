#pragma once

#include <map>
#include <optional>
#include <string>

namespace qp::os {

// A small key → value store in one file, encrypted as a whole for the current Windows user
// (DPAPI). Keys and values are UTF-8. Every call reads or rewrites the whole file; a write goes
// to a temporary file that then replaces the old one, so a crash never leaves half a store.
// Each operation answers false with a readable `error` on failure.
class DpapiFileStore {
 public:
  explicit DpapiFileStore(std::wstring path);

  // %LOCALAPPDATA%\Quillpost\secure-storage.dat
  static std::wstring defaultPath();

  bool readAll(std::map<std::string, std::string>& entries, std::string& error) const;
  bool read(const std::string& key, std::optional<std::string>& value, std::string& error) const;
  bool write(const std::string& key, const std::string& value, std::string& error);
  bool remove(const std::string& key, std::string& error);
  bool removeAll(std::string& error);

  const std::wstring& path() const { return path_; }

 private:
  bool store(const std::map<std::string, std::string>& entries, std::string& error);

  std::wstring path_;
};

}  // namespace qp::os
