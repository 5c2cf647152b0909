/*
 * Adapts the synchronous file store to the future-based storage interface. Calls do their work
 * before returning, on the caller's thread, so the futures come back already settled. The store
 * reports failure by returning false with a text, which becomes a SecureStorageError inside the
 * future rather than a throw.
 */
#ifdef _WIN32
#include "platform/os/dpapi_secure_storage.h"

#include "platform/os/win/dpapi_file_store.h"

#include <QtDebug>

namespace qp::os {

namespace {

std::exception_ptr storageError(const std::string& error) {
  return std::make_exception_ptr(SecureStorageError("the secure store failed (" + error + ")"));
}

}  // namespace

// Delegates, so that the warning callback is installed in one place.
DpapiSecureStorage::DpapiSecureStorage() : DpapiSecureStorage(DpapiFileStore::defaultPath()) {}

DpapiSecureStorage::DpapiSecureStorage(std::wstring path)
    : store_(std::make_unique<DpapiFileStore>(std::move(path), [](const std::string& text) {
        qWarning().noquote() << u"Quillpost secure storage: " + QString::fromStdString(text);
      })) {}

// Defined here because the header only declares DpapiFileStore, and unique_ptr needs the full type
// to delete it.
DpapiSecureStorage::~DpapiSecureStorage() = default;

Future<std::optional<QString>> DpapiSecureStorage::read(const QString& key) {
  std::optional<std::string> value;
  std::string error;
  if (!store_->read(key.toStdString(), value, error)) {
    return failed<std::optional<QString>>(storageError(error));
  }
  // The read succeeded but the key has no value: an empty optional, distinct from a failure.
  if (!value) return ready(std::optional<QString>());
  return ready(std::optional<QString>(QString::fromStdString(*value)));
}

Future<void> DpapiSecureStorage::write(const QString& key, const QString& value) {
  std::string error;
  if (!store_->write(key.toStdString(), value.toStdString(), error)) {
    return failed<void>(storageError(error));
  }
  return ready();
}

Future<void> DpapiSecureStorage::remove(const QString& key) {
  std::string error;
  if (!store_->remove(key.toStdString(), error)) return failed<void>(storageError(error));
  return ready();
}

}  // namespace qp::os
#endif
