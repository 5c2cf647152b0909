/*
 * Splits a plain-text body into quoted and unquoted blocks, and cuts a text into link and plain
 * segments. textBlocks works line by line and closes a block at a blank line or where the quoting
 * changes. linkify trims punctuation from the end of each pattern match and leaves it to the plain
 * text that follows, so the segments joined in order give the input again.
 */
#include "features/message/body/body_text.h"

#include <QRegularExpression>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

bool isLeadingSpace(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

}  // namespace

QList<TextBlock> textBlocks(const QString& input) {
  QString text = input;
  text.replace(u"\r\n"_s, u"\n"_s);
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  text.truncate(end);

  QList<TextBlock> blocks;
  QStringList lines;
  bool quoted = false;
  auto close = [&] {
    if (!lines.isEmpty()) blocks.append({quoted, lines.join(u'\n')});
    lines.clear();
  };
  for (const QString& line : text.split(u'\n')) {
    qsizetype i = 0;
    while (i < line.size() && isLeadingSpace(line[i])) ++i;
    const bool isQuote = i < line.size() && line[i] == u'>';
    if (isQuote != quoted) {
      close();
      quoted = isQuote;
    }
    // The whole run of ">" goes, then one space, so ">> a" becomes "a" and deeper indentation
    // stays. A lone ">" gives an empty line and does not end the block.
    if (isQuote) {
      while (i < line.size() && line[i] == u'>') ++i;
      if (i < line.size() && line[i] == u' ') ++i;
      lines.append(line.mid(i));
    } else if (line.trimmed().isEmpty()) {
      close();
    } else {
      lines.append(line);
    }
  }
  close();
  return blocks;
}

QList<LinkSegment> linkify(const QString& text) {
  static const QRegularExpression candidates(
      uR"((?:https?://|www\.)[^\s<>"']+|mailto:[^\s<>"']+|[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})"_s,
      QRegularExpression::UseUnicodePropertiesOption);
  static const QString trailing = u".,;:!?'\")]}>"_s;
  QList<LinkSegment> out;
  qsizetype plainFrom = 0;
  auto plainUpTo = [&](qsizetype to) {
    if (to > plainFrom) out.append({text.mid(plainFrom, to - plainFrom), std::nullopt});
  };
  for (auto it = candidates.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    QString link = match.captured();
    while (!link.isEmpty() && trailing.contains(link.back())) {
      if (link.back() == u')' && link.count(u'(') >= link.count(u')')) break;
      link.chop(1);
    }
    if (link.isEmpty()) continue;
    QString address;
    if (link.startsWith(u"www."_s)) address = u"https://"_s + link;
    else if (link.contains(u"://"_s) || link.startsWith(u"mailto:"_s)) address = link;
    else address = u"mailto:"_s + link;
    plainUpTo(match.capturedStart());
    out.append({link, address});
    plainFrom = match.capturedStart() + link.size();
  }
  plainUpTo(text.size());
  return out;
}

}  // namespace qp
