#include "core/storage/safe_filename.h"

namespace qp {

namespace {

bool isForbidden(QChar c) {
  static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
  return c.unicode() < 32 || forbidden.contains(c);
}

}  // namespace

QString safeFilename(const QString& name) {
  QString result = name;
  for (QChar& c : result) {
    if (isForbidden(c)) c = u'_';
  }
  // Blanks before the dots (" .. ") would otherwise leave "." or "..": a folder, not a file.
  do {
    qsizetype dots = 0;
    while (dots < result.size() && result.at(dots) == u'.') ++dots;
    result = result.mid(dots).trimmed();
  } while (result.startsWith(u'.'));
  return result.isEmpty() ? QStringLiteral("download") : result;
}

}  // namespace qp
