#pragma once

#include "platform/os/secure_storage.h"

#include <memory>

namespace qp::os {

// The secure store on Linux: the Secret Service (GNOME Keyring, KWallet) through libsecret's
// asynchronous calls, whose callbacks run on Qt's GLib-based event loop. When no Secret Service
// can be reached it says so once in the log and keeps its entries in memory for this run only;
// it never falls back to a plain file.
class SecretServiceStorage final : public SecureStorage {
 public:
  // `schemaName` names this program's entries in the keyring; tests use one of their own.
  explicit SecretServiceStorage(
      const QString& schemaName = QStringLiteral("org.quillpost.Quillpost"));
  ~SecretServiceStorage() override;

  Future<std::optional<QString>> read(const QString& key) override;
  Future<void> write(const QString& key, const QString& value) override;
  Future<void> remove(const QString& key) override;

  // True once the Secret Service turned out to be absent: entries then live for this run only.
  bool isRunOnly() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qp::os
