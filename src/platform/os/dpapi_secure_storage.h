#pragma once

#include "platform/os/secure_storage.h"

#include <memory>
#include <string>

namespace qp::os {

class DpapiFileStore;

// The secure store on Windows: one file encrypted for the current user with DPAPI. The Qt-free
// file store does the work; this adapter speaks futures and QString. Built only on Windows.
class DpapiSecureStorage final : public SecureStorage {
 public:
  DpapiSecureStorage();  // the file store's default path
  explicit DpapiSecureStorage(std::wstring path);
  ~DpapiSecureStorage() override;

  Future<std::optional<QString>> read(const QString& key) override;
  Future<void> write(const QString& key, const QString& value) override;
  Future<void> remove(const QString& key) override;

 private:
  std::unique_ptr<DpapiFileStore> store_;
};

}  // namespace qp::os
