/*
 * Finds the file name in a Content-Disposition header by trying three patterns in turn. A form
 * that is absent or cannot be decoded gives nothing and passes the header on to the next; the
 * first that matches wins.
 */
#include "core/api/content_disposition.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace qp {

namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-decodes, or none when an escape is not "%" and two hexadecimal digits.
std::optional<QByteArray> percentDecode(const QString& value) {
  const QByteArray bytes = value.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '%') {
      out += bytes[i];
      continue;
    }
    // Both digits checked on their own: toInt() would also read "+1" or " 1" as a number.
    if (i + 2 >= bytes.size() || !isHexDigit(bytes[i + 1]) || !isHexDigit(bytes[i + 2]))
      return std::nullopt;
    // For "%41" this reads "41" as 0x41, the letter A; with the loop's own step, i then stands
    // past the third character.
    out += static_cast<char>(bytes.mid(i + 1, 2).toInt(nullptr, 16));
    i += 2;
  }
  return out;
}

std::optional<QString> extendedForm(const QString& header) {
  static const QRegularExpression re(QStringLiteral(R"(filename\*\s*=\s*([\w-]+)'[^']*'([^;]*))"),
                                     QRegularExpression::CaseInsensitiveOption);
  // Goes on to later matches, as one in another charset or with broken escapes does not rule out a
  // good one behind it.
  for (auto it = re.globalMatch(header); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1).toLower() != u"utf-8") continue;
    const auto bytes = percentDecode(m.captured(2).trimmed());
    if (!bytes) continue;
    // Bytes that are not UTF-8 fall through to the next form rather than give a garbled name.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(*bytes);
    if (utf8.hasError()) continue;
    return decoded;
  }
  return std::nullopt;
}

std::optional<QString> quotedForm(const QString& header) {
  static const QRegularExpression re(QStringLiteral(R"re(filename\s*=\s*"((?:[^"\\]|\\.)*)")re"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(header);
  if (!m.hasMatch()) return std::nullopt;
  static const QRegularExpression escape(QStringLiteral(R"(\\(.))"));
  // Drops the backslash and keeps the character after it, so a\"b becomes a"b.
  return m.captured(1).replace(escape, QStringLiteral("\\1"));
}

std::optional<QString> bareForm(const QString& header) {
  static const QRegularExpression re(QStringLiteral(R"(filename\s*=\s*([^;\s]+))"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(header);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1);
}

}  // namespace

std::optional<QString> filenameFromContentDisposition(const std::optional<QString>& header) {
  if (!header) return std::nullopt;
  if (auto name = extendedForm(*header)) return name;
  // Has to come before the bare form, which would cut "my file.txt" at the space and keep the
  // opening quote.
  if (auto name = quotedForm(*header)) return name;
  return bareForm(*header);
}

}  // namespace qp
