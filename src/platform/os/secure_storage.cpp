/*
 * Picks the backend at compile time by platform macro and returns it behind the interface with its
 * constructor defaults.
 */
#include "platform/os/secure_storage.h"

#ifdef Q_OS_WIN
#include "platform/os/dpapi_secure_storage.h"
#else
#include "platform/os/secret_service_storage.h"
#endif

namespace qp::os {

std::shared_ptr<SecureStorage> createSecureStorage() {
#ifdef Q_OS_WIN
  return std::make_shared<DpapiSecureStorage>();
#else
  return std::make_shared<SecretServiceStorage>();
#endif
}

}  // namespace qp::os
