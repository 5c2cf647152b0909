/*
 * Answers storage calls from the application by running them against a DPAPI-protected file store.
 * OnMethodCall parses the message, Run handles the calls on the whole store and passes those for
 * one key to RunWithKey, and the resulting text goes back as the response. A store object is made
 * for each call, so nothing is held in memory between calls.
 */
#include <map>
#include <string>

#include "platform/os/win/dpapi_file_store.h"
#include "plugins/common/method_call.h"
#include "plugins/secure_storage/secure_storage_plugin.h"

namespace {

using qp::plugins::MethodCall;

// Empty text stands for a call that was not understood; it is sent as a response of zero bytes.
struct Answer {
  std::string text;
};

Answer Failed(const std::string& error) {
  return {qp::plugins::errorMessage("storage", error)};
}

// Expects one of the four methods that Run lets through. Whatever is not matched above the last
// step is removed as a "delete", so a method added to Run's list needs its own branch here.
Answer RunWithKey(qp::os::DpapiFileStore& store, const MethodCall& call, const std::string& key) {
  std::string error;
  if (call.method == "read" || call.method == "containsKey") {
    std::optional<std::string> value;
    if (!store.read(key, value, error)) return Failed(error);
    if (call.method == "containsKey") return {qp::plugins::resultMessage(value.has_value())};
    // A successful read without a value answers null, which keeps it apart from a stored empty
    // string.
    return {qp::plugins::resultMessage(value ? nlohmann::json(*value) : nlohmann::json())};
  }
  if (call.method == "write") {
    const auto value = qp::plugins::stringArgument(call, "value");
    if (!value) return {qp::plugins::errorMessage("bad-args", "write needs a text value")};
    if (!store.write(key, *value, error)) return Failed(error);
    return {qp::plugins::resultMessage(nullptr)};
  }
  if (!store.remove(key, error)) return Failed(error);  // "delete"
  return {qp::plugins::resultMessage(nullptr)};
}

Answer Run(const MethodCall& call) {
  qp::os::DpapiFileStore store(qp::os::DpapiFileStore::defaultPath());
  std::string error;
  if (call.method == "readAll") {
    std::map<std::string, std::string> entries;
    if (!store.readAll(entries, error)) return Failed(error);
    return {qp::plugins::resultMessage(nlohmann::json(entries))};
  }
  if (call.method == "deleteAll") {
    if (!store.removeAll(error)) return Failed(error);
    return {qp::plugins::resultMessage(nullptr)};
  }
  // The name is tested before the key, so an unknown method gets the empty answer and not
  // "bad-args".
  if (call.method == "read" || call.method == "containsKey" || call.method == "write" ||
      call.method == "delete") {
    const auto key = qp::plugins::stringArgument(call, "key");
    if (!key) return {qp::plugins::errorMessage("bad-args", "a text key is needed")};
    return RunWithKey(store, call, *key);
  }
  return {};
}

void OnMethodCall(QpMessengerRef messenger, const QpMessage* message, void*) {
  const auto call = qp::plugins::parseMethodCall(message->data, message->size);
  const Answer answer = call ? Run(*call) : Answer{};
  // Reached on every path, also for a message that does not parse, so the caller is not left
  // waiting.
  QpMessengerSendResponse(messenger, message->response,
                          reinterpret_cast<const uint8_t*>(answer.text.data()), answer.text.size());
}

}  // namespace

extern "C" QP_SECURE_STORAGE_API void QpSecureStoragePluginRegister(
    QpPluginRegistrarRef registrar) {
  if (registrar == nullptr) return;
  QpMessengerSetCallback(QpPluginRegistrarGetMessenger(registrar), "quillpost/secure_storage",
                         &OnMethodCall, nullptr);
}
