/*
 * Keeps the entries in a hash and answers with futures that are already settled. read, write and
 * remove ask failureOf first, so an operation set to fail leaves the entries untouched.
 */
#include "platform/os/memory_secure_storage.h"

namespace qp::os {

Future<std::optional<QString>> MemorySecureStorage::read(const QString& key) {
  if (auto failure = failureOf(Operation::read)) return failed<std::optional<QString>>(failure);
  const auto found = entries_.constFind(key);
  // A missing key gives no value, which differs from a stored empty string.
  return ready(found == entries_.cend() ? std::optional<QString>() : *found);
}

Future<void> MemorySecureStorage::write(const QString& key, const QString& value) {
  if (auto failure = failureOf(Operation::write)) return failed<void>(failure);
  entries_.insert(key, value);
  return ready();
}

Future<void> MemorySecureStorage::remove(const QString& key) {
  if (auto failure = failureOf(Operation::remove)) return failed<void>(failure);
  // Removing a key that is not there succeeds too.
  entries_.remove(key);
  return ready();
}

void MemorySecureStorage::setFailure(Operation operation, std::optional<QString> message) {
  // The enumerator's value is the index, so failures_ needs a slot for every Operation.
  failures_[static_cast<int>(operation)] = std::move(message);
}

std::exception_ptr MemorySecureStorage::failureOf(Operation operation) const {
  const auto& message = failures_[static_cast<int>(operation)];
  if (!message) return nullptr;
  return std::make_exception_ptr(SecureStorageError(message->toStdString()));
}

}  // namespace qp::os
