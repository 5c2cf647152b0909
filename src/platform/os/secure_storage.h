#pragma once

#include "platform/async/future.h"

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qp::os {

// A failure of the secure store itself (locked, refused, unreadable).
class SecureStorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The platform's per-user secret key-value store. Every operation settles on a later loop turn;
// a failure is a SecureStorageError.
class SecureStorage {
 public:
  virtual ~SecureStorage() = default;

  // None when nothing is stored under the key.
  virtual Future<std::optional<QString>> read(const QString& key) = 0;
  virtual Future<void> write(const QString& key, const QString& value) = 0;
  // Removing an absent key succeeds.
  virtual Future<void> remove(const QString& key) = 0;
};

// The secure store of the platform the program runs on, with its default options: on Windows a
// file in the user's local application data encrypted for the user; elsewhere the Secret Service.
std::shared_ptr<SecureStorage> createSecureStorage();

}  // namespace qp::os
