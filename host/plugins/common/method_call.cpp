/*
 * Turns message bytes into method calls and builds the JSON replies and events. The deep link
 * plugins parse an incoming call here, then send back what resultMessage or linkEvent returns.
 */
#include "plugins/common/method_call.h"

namespace qp::plugins {

std::optional<MethodCall> parseMethodCall(const uint8_t* data, size_t size) {
  const auto* begin = reinterpret_cast<const char*>(data);
  // With exceptions off, malformed bytes give a discarded value, which is no object, so the next
  // test refuses them as well.
  nlohmann::json message = nlohmann::json::parse(begin, begin + size, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto method = message.find("method");
  if (method == message.end() || !method->is_string()) return std::nullopt;
  MethodCall call{method->get<std::string>(), nlohmann::json::object()};
  // Missing or non-object args leave the empty object in place, so stringArgument can search it
  // without a check.
  if (auto args = message.find("args"); args != message.end() && args->is_object()) {
    call.args = *args;
  }
  return call;
}

// Invalid UTF-8 from outside must not throw while answering.
std::string resultMessage(const nlohmann::json& result) {
  return nlohmann::json{{"result", result}}.dump(-1, ' ', false,
                                                 nlohmann::json::error_handler_t::replace);
}

std::string errorMessage(const std::string& code, const std::string& message) {
  // The inner pairs become one object: {"error":{"code":"…","message":"…"}}.
  nlohmann::json error{{"error", {{"code", code}, {"message", message}}}};
  return error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string linkEvent(const std::string& link) {
  return nlohmann::json{{"link", link}}.dump(-1, ' ', false,
                                             nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> stringArgument(const MethodCall& call, const char* name) {
  auto value = call.args.find(name);
  if (value == call.args.end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace qp::plugins
