#include "plugins/secure_storage/secure_storage_plugin.h"

namespace {

// The application reaches the Secret Service itself; the channel is registered so that a call
// gets an answer ("not implemented") instead of waiting for ever.
void onMethodCall(QpMessengerRef messenger, const QpMessage* message, void*) {
  QpMessengerSendResponse(messenger, message->response, nullptr, 0);
}

}  // namespace

extern "C" QP_SECURE_STORAGE_API void QpSecureStoragePluginRegister(
    QpPluginRegistrarRef registrar) {
  if (registrar == nullptr) return;
  QpMessengerSetCallback(QpPluginRegistrarGetMessenger(registrar), "quillpost/secure_storage",
                         &onMethodCall, nullptr);
}
