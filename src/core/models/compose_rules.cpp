#include "core/models/compose_rules.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cctype>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

using RX = QRegularExpression;

QString trimEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.first(end);
}

QString stripMailto(const QString& text) {
  return text.toLower().startsWith(u"mailto:") ? text.mid(7) : text;
}

QString displayNameOf(const QString& text) {
  QString name = text.trimmed();
  if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
    const QString inner = name.sliced(1, name.size() - 2);
    QString unescaped;
    unescaped.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
      if (inner.at(i) == u'\\' && i + 1 < inner.size()) ++i;
      unescaped.append(inner.at(i));
    }
    name = unescaped.trimmed();
  }
  return name;
}

const RX& emailPattern() {
  static const RX pattern(
      uR"(\A[^\s@<>()\[\],;:\\"]+@[^\s@<>()\[\],;:\\".]+(\.[^\s@<>()\[\],;:\\".]+)+\z)"_s,
      RX::UseUnicodePropertiesOption);
  return pattern;
}
const RX& replyPrefix() {
  static const RX pattern(uR"(^\s*(re|aw|sv|antw|vs)\s*:)"_s,
                          RX::CaseInsensitiveOption | RX::UseUnicodePropertiesOption);
  return pattern;
}
const RX& forwardPrefix() {
  static const RX pattern(uR"(^\s*(fwd?|wg|tr|vs)\s*:)"_s,
                          RX::CaseInsensitiveOption | RX::UseUnicodePropertiesOption);
  return pattern;
}
const RX& entityPattern() {
  static const RX pattern(uR"(&(#x[0-9a-f]+|#\d+|[a-z]+);)"_s, RX::CaseInsensitiveOption);
  return pattern;
}

bool holds(const QSet<QString>& set, const Address& a) { return set.contains(a.email.toLower()); }

// Percent-decodes as UTF-8 ("+" stays); the text as it is when an escape or the bytes are bad.
QString decodeComponent(const QString& text) {
  const QByteArray raw = text.toUtf8();
  QByteArray bytes;
  bytes.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw.at(i) != '%') {
      bytes.append(raw.at(i));
      continue;
    }
    if (i + 2 >= raw.size() || !std::isxdigit(uchar(raw.at(i + 1))) ||
        !std::isxdigit(uchar(raw.at(i + 2))))
      return text;
    bytes.append(char(raw.mid(i + 1, 2).toInt(nullptr, 16)));
    i += 2;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = decoder.decode(bytes);
  return decoder.hasError() ? text : decoded;
}

QString joinFormatted(const QList<Address>& list) {
  QStringList parts;
  for (const Address& a : list) parts.append(formatAddress(a));
  return parts.join(u", ");
}

}  // namespace

QList<qsizetype> addressSeparators(const QString& text) {
  QList<qsizetype> found;
  bool escaped = false;
  bool quoted = false;
  int comment = 0;
  bool angle = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (escaped) {
      escaped = false;
    } else if (quoted) {
      if (c == u'\\')
        escaped = true;
      else if (c == u'"')
        quoted = false;
    } else if (comment > 0) {
      if (c == u'(')
        ++comment;
      else if (c == u')')
        --comment;
    } else if (angle) {
      if (c == u'>') angle = false;
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'<') {
      angle = true;
    } else if (c == u'(') {
      comment = 1;
    } else if (c == u',' || c == u';' || c == u'\n') {
      found.append(i);
    }
  }
  return found;
}

QList<Address> parseAddresses(const QString& text) {
  static const RX groupLabel(uR"(^\s*[^"<>@():,;]+:\s*(?=\S*@|"|$))"_s,
                             RX::UseUnicodePropertiesOption);
  QList<qsizetype> cuts = addressSeparators(text);
  cuts.append(text.size());
  QList<Address> found;
  qsizetype start = 0;
  for (const qsizetype cut : cuts) {
    QString piece = text.sliced(start, cut - start);
    start = cut + 1;
    const auto label = groupLabel.match(piece);
    if (label.hasMatch() && !piece.trimmed().toLower().startsWith(u"mailto:"))
      piece = piece.mid(label.capturedEnd());
    if (auto address = parseAddress(piece)) found.append(*address);
  }
  return found;
}

std::optional<Address> parseAddress(const QString& piece) {
  static const RX angleForm(uR"(\A(.*?)\s*<([^<>]*)>\z)"_s,
                            RX::DotMatchesEverythingOption | RX::UseUnicodePropertiesOption);
  static const RX commentForm(uR"(\A(\S+)\s*\((.*)\)\z)"_s,
                              RX::DotMatchesEverythingOption | RX::UseUnicodePropertiesOption);
  const QString text = piece.trimmed();
  if (text.isEmpty()) return std::nullopt;
  Address address;
  QString name;
  if (const auto m = angleForm.match(text); m.hasMatch()) {
    name = displayNameOf(m.captured(1));
    address.email = stripMailto(m.captured(2).trimmed());
  } else if (const auto c = commentForm.match(text); c.hasMatch()) {
    name = c.captured(2).trimmed();
    address.email = stripMailto(c.captured(1));
  } else {
    address.email = stripMailto(text);
  }
  if (!name.isEmpty()) address.name = name;
  return address;
}

QList<Address> dedupeAddresses(const QList<Address>& list) {
  QList<Address> kept;
  QSet<QString> seen;
  for (const Address& a : list) {
    const QString key = a.email.toLower();
    if (seen.contains(key)) continue;
    seen.insert(key);
    kept.append(a);
  }
  return kept;
}

QString formatAddress(const Address& address) {
  const QString name = address.name.value_or(QString()).trimmed();
  if (name.isEmpty()) return address.email;
  return address.name.value_or(QString()) + u" <"_s + address.email + u'>';
}

bool isValidEmail(const QString& text) {
  const QString email = text.trimmed();
  if (email.size() > 320) return false;
  if (!emailPattern().match(email).hasMatch()) return false;
  return email.indexOf(u'@') <= 64;
}

ReplyRecipients replyRecipients(const MessageDetail& original, bool all, const QSet<QString>& own) {
  const MessageSummary& m = original.summary;
  const bool sentByUser = m.from && holds(own, *m.from);
  ReplyRecipients reply;
  if (sentByUser)
    reply.to = m.to;
  else if (!original.replyTo.isEmpty())
    reply.to = original.replyTo;
  else if (m.from)
    reply.to = {*m.from};
  reply.to = dedupeAddresses(reply.to);
  if (!all) return reply;
  QSet<QString> taken = own;
  for (const Address& a : reply.to) taken.insert(a.email.toLower());
  for (const Address& a : dedupeAddresses(sentByUser ? m.cc : m.to + m.cc))
    if (!holds(taken, a)) reply.cc.append(a);
  return reply;
}

bool hasReplyAllRecipients(const MessageDetail& original, const QSet<QString>& own) {
  return !replyRecipients(original, true, own).cc.isEmpty();
}

QString replySubject(const QString& subject) {
  const QString trimmed = subject.trimmed();
  if (replyPrefix().match(trimmed).hasMatch()) return trimmed;
  return QString(u"Re: "_s + trimmed).trimmed();
}

QString forwardSubject(const QString& subject) {
  const QString trimmed = subject.trimmed();
  if (forwardPrefix().match(trimmed).hasMatch()) return trimmed;
  return QString(u"Fwd: "_s + trimmed).trimmed();
}

QString originalText(const MessageDetail& original) {
  if (original.bodyText && !original.bodyText->trimmed().isEmpty()) {
    QString text = *original.bodyText;
    text.replace(u"\r\n"_s, u"\n"_s);
    return trimEnd(text);
  }
  return htmlToText(original.bodyHtml.value_or(QString()));
}

QString quoteForReply(const MessageDetail& original, const QString& dateText) {
  const auto& from = original.summary.from;
  const QString sender = from ? from->displayName() : u"Unknown sender"_s;
  QStringList lines;
  for (const QString& line : originalText(original).split(u'\n')) {
    if (line.isEmpty())
      lines.append(u">"_s);
    else if (line.startsWith(u'>'))
      lines.append(u'>' + line);
    else
      lines.append(u"> "_s + line);
  }
  return u"On "_s + dateText + u", "_s + sender + u" wrote:\n"_s + lines.join(u'\n');
}

QString forwardBlock(const MessageDetail& original, const QString& dateText) {
  const MessageSummary& m = original.summary;
  QStringList lines{u"---------- Forwarded message ---------"_s};
  if (m.from) lines.append(u"From: "_s + formatAddress(*m.from));
  lines.append(u"Date: "_s + dateText);
  lines.append(u"Subject: "_s + m.subject);
  if (!m.to.isEmpty()) lines.append(u"To: "_s + joinFormatted(m.to));
  if (!m.cc.isEmpty()) lines.append(u"Cc: "_s + joinFormatted(m.cc));
  lines.append(QString());
  lines.append(originalText(original));
  return lines.join(u'\n');
}

QString signatureBlock(const std::optional<QString>& signature) {
  if (!signature) return {};
  QString text = *signature;
  text.replace(u"\r\n"_s, u"\n"_s);
  text = text.trimmed();
  // A signature that brings its own delimiter line keeps only the one added here.
  if (text == u"--"_s)
    text.clear();
  else if (text.startsWith(u"--\n"_s) || text.startsWith(u"-- \n"_s))
    text = text.mid(text.indexOf(u'\n') + 1).trimmed();
  if (text.isEmpty()) return {};
  return u"\n\n-- \n"_s + text;
}

std::optional<QString> swapSignature(const QString& body, const QString& current,
                                     const std::optional<QString>& anchor,
                                     const QString& replacement) {
  if (!current.isEmpty()) {
    const qsizetype at = body.indexOf(current);
    if (at < 0) return std::nullopt;
    QString swapped = body;
    return swapped.replace(at, current.size(), replacement);
  }
  if (replacement.isEmpty()) return body;
  if (anchor && !anchor->isEmpty()) {
    const qsizetype at = body.indexOf(*anchor);
    if (at >= 0) {
      QString swapped = body;
      return swapped.insert(at, replacement);
    }
  }
  return trimEnd(body) + replacement;
}

QString htmlToText(const QString& html) {
  static const RX hidden(uR"(<(style|script|head)\b[^>]*>.*?</\1\s*>)"_s,
                         RX::CaseInsensitiveOption | RX::DotMatchesEverythingOption);
  static const RX brokenSpace(uR"(\s*[\r\n]\s*)"_s, RX::UseUnicodePropertiesOption);
  static const RX lineBreak(uR"(<br\s*/?\s*>)"_s, RX::CaseInsensitiveOption);
  static const RX blockEnd(uR"(</(p|div|h[1-6]|li|tr|table|blockquote|ul|ol)\s*>)"_s,
                           RX::CaseInsensitiveOption);
  static const RX listItem(uR"(<li\b[^>]*>)"_s, RX::CaseInsensitiveOption);
  static const RX anyTag(uR"(<[^>]*>)"_s);
  static const RX manyBreaks(uR"(\n{3,})"_s);
  QString text = html;
  text.remove(hidden);
  text.replace(brokenSpace, u" "_s);
  text.replace(lineBreak, u"\n"_s);
  text.replace(blockEnd, u"\n"_s);
  text.replace(listItem, u"• "_s);
  text.remove(anyTag);
  text = decodeHtmlEntities(text);
  text.replace(QChar(0x00A0), u' ');
  QStringList lines = text.split(u'\n');
  for (QString& line : lines) line = line.trimmed();
  text = lines.join(u'\n');
  text.replace(manyBreaks, u"\n\n"_s);
  return text.trimmed();
}

QString decodeHtmlEntities(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  auto it = entityPattern().globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(text).sliced(last, m.capturedStart() - last);
    last = m.capturedEnd();
    const QString body = m.captured(1);
    std::optional<QString> replaced;
    if (body.startsWith(u'#')) {
      const bool hex = body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X');
      bool ok = false;
      const qulonglong value = body.mid(hex ? 2 : 1).toULongLong(&ok, hex ? 16 : 10);
      if (ok && value >= 1 && value <= 0x10FFFF) {
        // A lone surrogate would be invalid UTF-16.
        const char32_t code = (value >= 0xD800 && value <= 0xDFFF) ? 0xFFFD : char32_t(value);
        replaced = QString::fromUcs4(&code, 1);
      }
    } else {
      const QString name = body.toLower();
      if (name == u"amp") replaced = u"&"_s;
      else if (name == u"lt") replaced = u"<"_s;
      else if (name == u"gt") replaced = u">"_s;
      else if (name == u"quot") replaced = u"\""_s;
      else if (name == u"apos") replaced = u"'"_s;
      else if (name == u"nbsp") replaced = QString(QChar(0x00A0));
    }
    out += replaced ? *replaced : m.captured(0);
  }
  out += QStringView(text).sliced(last);
  return out;
}

ComposeInput composeInputFromMailto(const QString& link) {
  QString rest = stripMailto(link.trimmed());
  rest.truncate(rest.indexOf(u'#') < 0 ? rest.size() : rest.indexOf(u'#'));
  const qsizetype question = rest.indexOf(u'?');
  const QString rawPath = question < 0 ? rest : rest.first(question);
  const QString rawQuery = question < 0 ? QString() : rest.mid(question + 1);
  QMap<QString, QStringList> values;
  for (const QString& part : rawQuery.split(u'&', Qt::SkipEmptyParts)) {
    const qsizetype eq = part.indexOf(u'=');
    const QString key = decodeComponent(eq < 0 ? part : part.first(eq)).toLower();
    values[key].append(eq < 0 ? QString() : decodeComponent(part.mid(eq + 1)));
  }
  ComposeInput input;
  const QString path = decodeComponent(rawPath);
  input.to = dedupeAddresses(parseAddresses(path) + parseAddresses(values.value(u"to"_s).join(u',')));
  input.cc = parseAddresses(values.value(u"cc"_s).join(u','));
  input.bcc = parseAddresses(values.value(u"bcc"_s).join(u','));
  input.subject = values.value(u"subject"_s).value(0);
  if (values.contains(u"body"_s)) input.bodyText = values.value(u"body"_s).first();
  return input;
}

}  // namespace qp
