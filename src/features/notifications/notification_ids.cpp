#include "features/notifications/notification_ids.h"

#include <optional>

namespace qp {

namespace {

// The first eight hexadecimal digits of a UUID-like id, with blanks and one "+" allowed.
std::optional<quint32> readHex(QString digits) {
  digits = digits.trimmed();
  if (digits.startsWith(u'+')) digits.remove(0, 1);
  if (digits.isEmpty()) return std::nullopt;
  quint32 value = 0;
  for (const QChar c : digits) {
    const char16_t u = c.unicode();
    quint32 digit = 0;
    if (u >= u'0' && u <= u'9')
      digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
      digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
      digit = u - u'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

int notificationIdFor(const QString& id) {
  QString compact = id;
  compact.remove(u'-');
  if (const auto hex = readHex(compact.left(8))) return int(*hex & 0x7FFFFFFFu);
  quint64 hash = 0;  // wraps, as the push path's 64-bit arithmetic does
  for (const QChar c : id) hash = hash * 31 + c.unicode();
  return int(hash & 0x7FFFFFFFu);
}

}  // namespace qp
