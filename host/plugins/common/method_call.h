#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qp::plugins {

// A call from the application library: {"method":"…","args":{…}}.
struct MethodCall {
  std::string method;
  nlohmann::json args;
};
// None when the bytes are not such a call.
std::optional<MethodCall> parseMethodCall(const uint8_t* data, size_t size);

std::string resultMessage(const nlohmann::json& result);
std::string errorMessage(const std::string& code, const std::string& message);
std::string linkEvent(const std::string& link);

// The string argument `name`, or none.
std::optional<std::string> stringArgument(const MethodCall& call, const char* name);

}  // namespace qp::plugins
