#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace qp::os {

// A small key → value store in one file, encrypted as a whole for the current Windows user
// (DPAPI). Keys and values are UTF-8. Every call reads or rewrites the whole file; a write goes
// to a temporary file that then replaces the old one, so a crash never leaves half a store.
// Each operation answers false with a readable `error` on failure.
//
// A file that can no longer be decrypted or read as a store (profile moved, key reset, damage)
// holds nothing this user can ever get back: reads still fail, but the next write replaces it
// with a new store and a removal deletes it, each reported once through `onUnreadable`, so it
// never blocks every later save. A file that cannot be opened or read at all is left alone.
class DpapiFileStore {
 public:
  using Notice = std::function<void(const std::string& text)>;
  explicit DpapiFileStore(std::wstring path, Notice onUnreadable = {});

  // %LOCALAPPDATA%\Quillpost\secure-storage.dat
  static std::wstring defaultPath();

  bool readAll(std::map<std::string, std::string>& entries, std::string& error) const;
  bool read(const std::string& key, std::optional<std::string>& value, std::string& error) const;
  bool write(const std::string& key, const std::string& value, std::string& error);
  bool remove(const std::string& key, std::string& error);
  bool removeAll(std::string& error);

  const std::wstring& path() const { return path_; }

 private:
  enum class Load { ok, unreadable, failed };
  Load load(std::map<std::string, std::string>& entries, std::string& error) const;
  // The entries to change: those of the file, or none when the file is unreadable.
  bool loadForChange(std::map<std::string, std::string>& entries, bool& unreadable,
                     std::string& error);
  bool store(const std::map<std::string, std::string>& entries, std::string& error);

  std::wstring path_;
  Notice onUnreadable_;
};

}  // namespace qp::os
