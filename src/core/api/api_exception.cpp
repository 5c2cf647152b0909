/*
 * Builds the error of a server call and the one-line text that serves both as what() and as
 * toString().
 */
#include "core/api/api_exception.h"

using namespace Qt::StringLiterals;

namespace qp {

namespace {

QString describe(int statusCode, const QString& code, const QString& message) {
  return u"ApiException("_s + QString::number(statusCode) + u' ' + code + u": "_s + message + u')';
}

}  // namespace

// The base class is built first, so what() is formed before code and message are moved into the
// members.
ApiException::ApiException(int statusCode, QString code, QString message,
                           std::optional<nlohmann::ordered_json> details)
    : std::runtime_error(describe(statusCode, code, message).toStdString()),
      statusCode_(statusCode),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

QString ApiException::toString() const {
  return describe(statusCode_, code_, message_);
}

}  // namespace qp
