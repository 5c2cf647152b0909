#include "core/storage/safe_filename.h"

#include <QRegularExpression>

namespace qp {

namespace {

bool isReplaced(QChar c) {
  static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
  return c.unicode() < 32 || forbidden.contains(c);
}

// Characters a reader never sees but that change how a name reads: DEL and the C1 controls, and
// the format characters, among them the right-to-left override that shows "invoice<U+202E>fdp.exe"
// as "invoiceexe.pdf". Line and paragraph separators break a name in two.
bool isDropped(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

bool isDotOrBlank(QChar c) {
  return c == u'.' || c.isSpace();
}

// Windows opens a device instead of a file for these names, alone or before an extension, and
// ignores blanks before that extension ("nul .txt").
bool isWindowsDeviceName(const QString& name) {
  static const QRegularExpression device(
      QStringLiteral("^(con|prn|aux|nul|conin\\$|conout\\$|(com|lpt)[0-9\u00b9\u00b2\u00b3])$"),
      QRegularExpression::CaseInsensitiveOption);
  const qsizetype dot = name.indexOf(u'.');
  QString stem = dot < 0 ? name : name.left(dot);
  while (!stem.isEmpty() && stem.back().isSpace()) stem.chop(1);
  return device.match(stem).hasMatch();
}

}  // namespace

QString safeFilename(const QString& name) {
  QString result;
  result.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    const bool pair = c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
    const char32_t point = pair ? QChar::surrogateToUcs4(c, name.at(i + 1)) : c.unicode();
    if (isReplaced(c)) {
      result.append(u'_');
    } else if (!isDropped(point)) {
      result.append(name.sliced(i, pair ? 2 : 1));
    }
    if (pair) ++i;
  }
  // Leading dots hide a file or name "." and ".."; Windows drops trailing dots and blanks, so
  // "evil.exe. ." would be saved as "evil.exe" behind the name we checked.
  qsizetype start = 0;
  while (start < result.size() && isDotOrBlank(result.at(start))) ++start;
  qsizetype end = result.size();
  while (end > start && isDotOrBlank(result.at(end - 1))) --end;
  result = result.sliced(start, end - start);
  if (result.isEmpty()) return QStringLiteral("download");
  if (isWindowsDeviceName(result)) result.prepend(u'_');
  return result;
}

}  // namespace qp
