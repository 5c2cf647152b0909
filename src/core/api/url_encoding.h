#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace qp {

using QueryParameters = QList<std::pair<QString, QString>>;

// The form encoding of URLs: UTF-8; letters, digits and "-._~" as they are, a blank as "+",
// every other byte as "%XX". (QUrlQuery would write "%20" and leave "+" alone.)
QByteArray formEncode(const QString& text);

// "name=value&…" in the given order; empty for no parameters.
QByteArray encodeQuery(const QueryParameters& parameters);

// An id as one path segment: "/" and blanks are escaped, so it never splits the path.
QByteArray encodePathSegment(const QString& id);

}  // namespace qp
