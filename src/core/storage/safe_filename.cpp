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

qsizetype utf8Length(QStringView text) {
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      bytes += 4;
      ++i;
    } else {
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  return bytes;
}

bool countsBytes() {
#ifdef Q_OS_WIN
  return false;
#else
  return true;
#endif
}

}  // namespace

QString shortenFilename(const QString& name, qsizetype maxUnits, qsizetype maxExtension) {
  const bool bytesCount = countsBytes();
  if (name.size() <= maxUnits && (!bytesCount || utf8Length(name) <= kMaxFilenameLength))
    return name;
  const qsizetype dot = name.lastIndexOf(u'.');
  QString extension;
  if (dot > 0 && name.size() - dot <= maxExtension) extension = name.sliced(dot);
  const qsizetype unitRoom = maxUnits - extension.size();
  const qsizetype byteRoom = kMaxFilenameLength - utf8Length(extension);
  qsizetype units = 0;
  qsizetype bytes = 0;
  const qsizetype stemSize = name.size() - extension.size();
  while (units < stemSize) {
    const bool pair = name.at(units).isHighSurrogate() && units + 1 < stemSize &&
                      name.at(units + 1).isLowSurrogate();
    const qsizetype width = pair ? 2 : 1;
    const qsizetype widthBytes = utf8Length(QStringView(name).sliced(units, width));
    if (units + width > unitRoom || (bytesCount && bytes + widthBytes > byteRoom)) break;
    units += width;
    bytes += widthBytes;
  }
  QString stem = name.left(units);
  while (!stem.isEmpty() && stem.back().isSpace()) stem.chop(1);
  return stem + extension;
}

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
  // Cut last, so the "_" counts too; the cut may end in a dot or blank again.
  result = shortenFilename(result, kMaxFilenameLength);
  while (!result.isEmpty() && isDotOrBlank(result.back())) result.chop(1);
  return result;
}

}  // namespace qp
