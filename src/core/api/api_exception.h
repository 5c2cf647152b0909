#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace qp {

// The one error of a server call. statusCode is 0 when no answer came; code is the server's
// error code or one of ours: "timeout", "network_error", "invalid_response", "http_<status>".
class ApiException : public std::runtime_error {
 public:
  ApiException(int statusCode, QString code, QString message,
               std::optional<nlohmann::ordered_json> details = std::nullopt);

  int statusCode() const { return statusCode_; }
  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  // The server's "details" of the error; none for our own codes.
  const std::optional<nlohmann::ordered_json>& details() const { return details_; }

  // "ApiException(<status> <code>: <message>)"
  QString toString() const;

 private:
  int statusCode_;
  QString code_;
  QString message_;
  std::optional<nlohmann::ordered_json> details_;
};

}  // namespace qp
