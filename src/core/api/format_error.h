#pragma once

#include <QString>
#include <stdexcept>

namespace qp {

// Text that does not have the form it must have (a server address, say). `source` is the text.
class FormatError : public std::runtime_error {
 public:
  FormatError(const QString& message, QString source)
      : std::runtime_error(message.toStdString()), message_(message), source_(std::move(source)) {}

  const QString& message() const { return message_; }
  const QString& source() const { return source_; }

 private:
  QString message_;
  QString source_;
};

}  // namespace qp
