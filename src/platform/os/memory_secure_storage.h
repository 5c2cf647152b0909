#pragma once

#include "platform/os/secure_storage.h"

#include <QHash>

namespace qp::os {

// A secure store held in memory: the stand-in for tests (each operation can be made to fail)
// and the place a session is kept for one run when the platform has no secure store.
class MemorySecureStorage final : public SecureStorage {
 public:
  enum class Operation { read, write, remove };

  Future<std::optional<QString>> read(const QString& key) override;
  Future<void> write(const QString& key, const QString& value) override;
  Future<void> remove(const QString& key) override;

  // From now on the operation fails with a SecureStorageError of this message; none heals it.
  void setFailure(Operation operation, std::optional<QString> message);

  // What is stored, without going through an operation.
  const QHash<QString, QString>& entries() const { return entries_; }
  void put(const QString& key, const QString& value) { entries_.insert(key, value); }

 private:
  std::exception_ptr failureOf(Operation operation) const;

  QHash<QString, QString> entries_;
  std::optional<QString> failures_[3];
};

}  // namespace qp::os
