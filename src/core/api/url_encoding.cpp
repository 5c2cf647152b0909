/*
 * Turns text into the ASCII forms a URL may carry, working on UTF-8 bytes rather than characters.
 * Queries use the form encoding, path segments Qt's percent encoding.
 */
#include "core/api/url_encoding.h"

#include <QUrl>

namespace qp {

namespace {

bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

QByteArray formEncode(const QString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  out.reserve(utf8.size() * 3);
  for (const char c : utf8) {
    if (isUnreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Plain char may be signed, and a negative value would index outside the table. "é" is C3 A9
      // and becomes "%C3%A9".
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

QByteArray encodeQuery(const QueryParameters& parameters) {
  QByteArray out;
  for (const auto& [name, value] : parameters) {
    // Even a pair of empty texts leaves "=", so non-empty output reliably means a pair came
    // before.
    if (!out.isEmpty()) out += '&';
    out += formEncode(name) + '=' + formEncode(value);
  }
  return out;
}

QByteArray encodePathSegment(const QString& id) {
  return QUrl::toPercentEncoding(id);
}

}  // namespace qp
