/*
 * Keeps a map of strings as one JSON object, sealed whole with DPAPI. Loading goes from file
 * through decryption to JSON; saving runs the other way and ends by replacing the file. Entries
 * are not cached between calls, so a write loads the whole map, edits it and stores it again. The
 * load outcome decides what a change may do: a missing file is an empty store, an unreadable one
 * may be replaced, and one that cannot be opened stops the change.
 */
#include "platform/os/win/dpapi_file_store.h"

#include <windows.h>

#include <dpapi.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/os/win/win_file.h"

namespace qp::os {

namespace {

// The blob borrows the bytes, so their owner must outlive the call it is passed to. The cast is
// there because DATA_BLOB has no const form, even for input.
DATA_BLOB Blob(const void* data, size_t size) {
  return DATA_BLOB{static_cast<DWORD>(size), static_cast<BYTE*>(const_cast<void*>(data))};
}

// DPAPI allocates its output with LocalAlloc, so it must go back through LocalFree.
struct LocalFreeDeleter {
  void operator()(BYTE* data) const { LocalFree(data); }
};

bool Protect(const std::string& plain, std::string& sealed, std::string& error) {
  DATA_BLOB in = Blob(plain.data(), plain.size());
  DATA_BLOB out{};
  // Without the local-machine flag the data is bound to the current user. With prompts forbidden,
  // a call that would need one fails instead of waiting for an answer.
  if (!CryptProtectData(&in, L"Quillpost", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out)) {
    error = "could not encrypt the secure storage (" + WindowsErrorText(GetLastError()) + ")";
    return false;
  }
  std::unique_ptr<BYTE, LocalFreeDeleter> owned(out.pbData);
  sealed.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  return true;
}

bool Unprotect(const std::string& sealed, std::string& plain, std::string& error) {
  DATA_BLOB in = Blob(sealed.data(), sealed.size());
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    error = "could not decrypt the secure storage (" + WindowsErrorText(GetLastError()) + ")";
    return false;
  }
  std::unique_ptr<BYTE, LocalFreeDeleter> owned(out.pbData);
  plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  return true;
}

bool Decode(const std::string& text, std::map<std::string, std::string>& entries,
            std::string& error) {
  // With exceptions off, broken JSON comes back as a discarded value, which fails the object check
  // below.
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) {
    error = "the secure storage file is damaged";
    return false;
  }
  for (auto& [key, value] : document.items()) {
    if (!value.is_string()) {
      error = "the secure storage file is damaged";
      return false;
    }
    entries[key] = value.get<std::string>();
  }
  return true;
}

}  // namespace

DpapiFileStore::DpapiFileStore(std::wstring path, Notice onUnreadable)
    : path_(std::move(path)), onUnreadable_(std::move(onUnreadable)) {}

std::wstring DpapiFileStore::defaultPath() {
  PWSTR folder = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) {
    path = std::wstring(folder) + L"\\Quillpost\\secure-storage.dat";
  }
  // Freed on failure as well, as the shell call requires; null is accepted. The path is then still
  // empty.
  CoTaskMemFree(folder);
  return path;
}

DpapiFileStore::Load DpapiFileStore::load(std::map<std::string, std::string>& entries,
                                          std::string& error) const {
  entries.clear();
  std::string sealed;
  bool missing = false;
  if (!ReadWholeFile(path_, sealed, missing, error)) return Load::failed;
  // No file yet is an empty store, so a first write can create it.
  if (missing) return Load::ok;
  std::string plain;
  if (!Unprotect(sealed, plain, error) || !Decode(plain, entries, error)) {
    // Decode may have added some entries before it met a bad value; none of them may leak out.
    entries.clear();
    return Load::unreadable;
  }
  return Load::ok;
}

bool DpapiFileStore::loadForChange(std::map<std::string, std::string>& entries, bool& unreadable,
                                   std::string& error) {
  std::string why;
  // The reason goes to a local first: for an unreadable file it belongs in the notice, and `error`
  // stays untouched because the change goes on.
  const Load loaded = load(entries, why);
  unreadable = loaded == Load::unreadable;
  if (loaded == Load::failed) {
    error = why;
    return false;
  }
  if (unreadable && onUnreadable_) {
    onUnreadable_("the secure storage file cannot be read any more (" + why +
                  "); it is replaced");
  }
  return true;
}

bool DpapiFileStore::readAll(std::map<std::string, std::string>& entries,
                             std::string& error) const {
  return load(entries, error) == Load::ok;
}

bool DpapiFileStore::read(const std::string& key, std::optional<std::string>& value,
                          std::string& error) const {
  std::map<std::string, std::string> entries;
  if (!readAll(entries, error)) return false;
  auto found = entries.find(key);
  // An absent key is a success without a value; false is kept for a store that could not be
  // loaded.
  value = found == entries.end() ? std::nullopt : std::optional<std::string>(found->second);
  return true;
}

bool DpapiFileStore::write(const std::string& key, const std::string& value, std::string& error) {
  std::map<std::string, std::string> entries;
  bool unreadable = false;
  if (!loadForChange(entries, unreadable, error)) return false;
  entries[key] = value;
  return store(entries, error);
}

bool DpapiFileStore::remove(const std::string& key, std::string& error) {
  std::map<std::string, std::string> entries;
  bool unreadable = false;
  if (!loadForChange(entries, unreadable, error)) return false;
  // The map is empty only because the file could not be decoded, so erase() would find nothing and
  // leave that file in place.
  if (unreadable) return DeleteFileIfPresent(path_, error);
  // Nothing changed, so the file is neither rewritten nor created.
  if (entries.erase(key) == 0) return true;
  return store(entries, error);
}

// Needs no load, so it works on an unreadable file too, and without a notice.
bool DpapiFileStore::removeAll(std::string& error) {
  return DeleteFileIfPresent(path_, error);
}

bool DpapiFileStore::store(const std::map<std::string, std::string>& entries, std::string& error) {
  // Starts as an object so that removing the last key stores {}; a default value would be written
  // as null, which Decode rejects.
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [key, value] : entries) document[key] = value;
  std::string plain;
  try {
    // dump() throws on invalid UTF-8. That happens before the file is touched, so the old store
    // stays.
    plain = document.dump();
  } catch (const nlohmann::json::exception&) {
    error = "a key or value of the secure storage is not UTF-8";
    return false;
  }
  std::string sealed;
  if (!Protect(plain, sealed, error)) return false;
  return ReplaceFileContents(path_, sealed, error);
}

}  // namespace qp::os
