/*
 * Builds locations and takes them apart: withQuery joins a path and an encoded query, and
 * parseLocation splits such text into path, segments and query values. Both use the same form
 * encoding, so a "&" or "=" inside a value is not taken for a separator.
 */
#include "platform/router/location.h"

#include <QUrl>

namespace qp::nav {

QString formEncode(const QString& text) {
  // Blanks are left alone here to become "+" next; a literal "+" is "%2B" by then, so "a +b" gives
  // "a+%2Bb".
  auto encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral(" "));
  encoded.replace(' ', '+');
  return QString::fromLatin1(encoded);
}

QString formDecode(const QString& text) {
  auto bytes = text.toUtf8();
  // This has to come before percent-decoding, or the "+" from a "%2B" would become a blank.
  bytes.replace('+', ' ');
  return QUrl::fromPercentEncoding(bytes);
}

QString withQuery(const QString& path, const QList<std::pair<QString, QString>>& query) {
  if (query.isEmpty()) return path;
  QStringList pairs;
  for (const auto& [key, value] : query) pairs << formEncode(key) + u'=' + formEncode(value);
  return path + u'?' + pairs.join(u'&');
}

ParsedLocation parseLocation(const QString& location) {
  ParsedLocation parsed;
  QString rest = location.section(u'#', 0, 0);
  const auto q = rest.indexOf(u'?');
  parsed.path = q < 0 ? rest : rest.left(q);
  if (parsed.path.isEmpty()) parsed.path = QStringLiteral("/");
  const QString queryText = q < 0 ? QString() : rest.mid(q + 1);
  if (parsed.path != u"/") {
    // Decoding after the split keeps an encoded "/" inside its segment.
    const auto start = parsed.path.startsWith(u'/') ? 1 : 0;
    parsed.rawSegments = parsed.path.mid(start).split(u'/');
    for (const auto& raw : parsed.rawSegments)
      parsed.segments << QUrl::fromPercentEncoding(raw.toUtf8());
  }
  for (const auto& pair : queryText.split(u'&', Qt::SkipEmptyParts)) {
    const auto eq = pair.indexOf(u'=');
    const QString key = formDecode(eq < 0 ? pair : pair.left(eq));
    // The first of repeated keys wins: "a=1&a=2" gives "1".
    if (!parsed.query.contains(key))
      parsed.query.insert(key, eq < 0 ? QString() : formDecode(pair.mid(eq + 1)));
  }
  return parsed;
}

}  // namespace qp::nav
