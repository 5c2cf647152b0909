#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace qp::nav {

// Form encoding of query values: a blank is "+", a literal "+" is "%2B", "&" is "%26".
QString formEncode(const QString& text);
QString formDecode(const QString& text);

// "path?k=v&..." with every key and value form-encoded; the bare path when there is no query.
QString withQuery(const QString& path, const QList<std::pair<QString, QString>>& query);

struct ParsedLocation {
  QString path;             // as written (still encoded), without query or fragment
  QStringList segments;     // split on "/" first, then each percent-decoded
  QStringList rawSegments;  // the same, still encoded
  QHash<QString, QString> query;
};

ParsedLocation parseLocation(const QString& location);

}  // namespace qp::nav
