/*
 * Works out the texts and recipients of a mail being written, from typed address lists, an
 * original message or a link. Address text is cut at its separators, each piece is parsed alone,
 * and replies compare the results by lower-cased email. Quote and forward blocks take the
 * original's plain text, which falls back to a one-pass HTML conversion that strips tags first and
 * decodes entities after. The signature block made here is later found again in the body by its
 * exact text, so its form and the swapping must agree. Beyond patterns compiled once, nothing is
 * kept between calls.
 */
#include "core/models/compose_rules.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

using RX = QRegularExpression;

// Leading blanks stay, so an indented first line keeps its indent.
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
  // The size test keeps a single quote mark from counting as both the opening and the closing one.
  if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
    const QString inner = name.sliced(1, name.size() - 2);
    QString unescaped;
    unescaped.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
      // A backslash is dropped and the character after it taken as it is, so "J\"D" in quotes
      // gives J"D; a backslash at the very end stays.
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
// "vs" stands in this list and in the forward one, so "VS: Hi" gets no further prefix from either
// a reply or a forward.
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
// The closing semicolon is required, so "&amp" without one stays plain text.
const RX& entityPattern() {
  static const RX pattern(uR"(&(#x[0-9a-f]+|#\d+|[a-z]+);)"_s, RX::CaseInsensitiveOption);
  return pattern;
}

bool isWordChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

bool isTagBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

QStringView skipTagBlanks(QStringView text) {
  while (!text.isEmpty() && isTagBlank(text.front())) text = text.sliced(1);
  return text;
}

// The inside of a tag ("<" to ">") begins with the name, in any case, as a whole word.
bool startsWithName(QStringView tag, QLatin1StringView name) {
  // The character after the name decides: "link" is not "li" and "header" is not "head". The size
  // comparison comes first, so the index stays inside the tag.
  return tag.size() >= name.size() && tag.first(name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
         (tag.size() == name.size() || !isWordChar(tag[name.size()]));
}

// "br", blanks, an optional "/", blanks.
bool isLineBreakTag(QStringView tag) {
  if (tag.size() < 2 || tag.first(2).compare(u"br"_s, Qt::CaseInsensitive) != 0) return false;
  QStringView rest = skipTagBlanks(tag.sliced(2));
  if (rest.startsWith(u'/')) rest = skipTagBlanks(rest.sliced(1));
  return rest.isEmpty();
}

// "/", one of `names` in any case, blanks.
bool isEndTagOf(QStringView tag, std::initializer_list<const char*> names) {
  if (!tag.startsWith(u'/')) return false;
  qsizetype end = 1;
  while (end < tag.size() && !isTagBlank(tag[end])) ++end;
  // Only blanks may follow the name: "/P " passes for "p", while "/p x" does not.
  if (!skipTagBlanks(tag.sliced(end)).isEmpty()) return false;
  const QStringView name = tag.sliced(1, end - 1);
  for (const char* candidate : names) {
    if (name.compare(QLatin1StringView(candidate), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool isBlockEndTag(QStringView tag) {
  return isEndTagOf(tag, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "tr", "table",
                          "blockquote", "ul", "ol"});
}

bool isCellEndTag(QStringView tag) { return isEndTagOf(tag, {"td", "th"}); }

// The next place a search finds at or after a position that only moves forward: a place found
// is kept until the position passes it, and none found stays none, so each stretch of the text
// is searched once.
class NextFinder {
 public:
  explicit NextFinder(std::function<qsizetype(qsizetype)> search) : search_(std::move(search)) {}
  qsizetype next(qsizetype from) {
    // The first call searches because found_ starts below any position. With a place found at 10,
    // next(3) answers 10 without a search and next(11) searches again. A caller that moved
    // backwards could be given a place too far on.
    if (!none_ && found_ < from) {
      found_ = search_(from);
      none_ = found_ < 0;
    }
    return none_ ? -1 : found_;
  }

 private:
  std::function<qsizetype(qsizetype)> search_;
  qsizetype found_ = -1;
  bool none_ = false;
};

// The end of the next "</name>" (blanks allowed before ">"), any case.
class EndTagFinder : public NextFinder {
 public:
  // The result is the position after the ">", so the caller can continue there: "</style >" at 0
  // gives 9. The search text is owned by the lambda, but html is only a view and must outlive the
  // finder.
  EndTagFinder(QStringView html, QLatin1StringView name)
      : NextFinder([html, closing = QString(u"</"_s + name)](qsizetype from) -> qsizetype {
          for (qsizetype at = from; (at = html.indexOf(closing, at, Qt::CaseInsensitive)) >= 0;) {
            at += closing.size();
            while (at < html.size() && isTagBlank(html[at])) ++at;
            if (at < html.size() && html[at] == u'>') return at + 1;
          }
          return -1;
        }) {}
};

// Only the address is lower-cased here, so the set must already hold lower-cased emails or the
// match fails.
bool holds(const QSet<QString>& set, const Address& a) { return set.contains(a.email.toLower()); }

// A subject is one line, as typing makes it: a line break from a link would reach the server
// as it stands ("Hi\r\nBcc: all@x.example").
QString oneLine(const QString& text) {
  // The pair comes first in the pattern, so "\r\n" becomes one blank rather than two; \v covers
  // the other vertical breaks as well as a single "\r" or "\n".
  static const QRegularExpression breaks(uR"(\r\n|\v)"_s);
  QString line = text;
  return line.replace(breaks, u" "_s);
}

// Percent-decodes as UTF-8 ("+" stays); the text as it is when an escape or the bytes are bad.
QString decodeComponent(const QString& text) {
  const QByteArray raw = text.toUtf8();
  // Bytes are gathered before decoding because one character may span several escapes, as "%C3%A9"
  // does for "é".
  QByteArray bytes;
  bytes.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw.at(i) != '%') {
      bytes.append(raw.at(i));
      continue;
    }
    // A "%" without two hex digits after it, as in "50%" or "%zz", gives back the whole text,
    // including escapes already read. The cast matters since isxdigit is undefined for negative
    // values.
    if (i + 2 >= raw.size() || !std::isxdigit(uchar(raw.at(i + 1))) ||
        !std::isxdigit(uchar(raw.at(i + 2))))
      return text;
    bytes.append(char(raw.mid(i + 1, 2).toInt(nullptr, 16)));
    i += 2;
  }
  // Stateless makes a sequence cut off at the end count as an error instead of being held for a
  // next call. The result is stored before hasError is asked, as the decoding runs on conversion
  // to QString.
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
      // Comments nest, so depth is counted: in "(a(b),c)" the comma is still inside at depth 1.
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
  // The end of the text acts as a last separator; without it the final address would be lost.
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
  // The length is tested before the pattern runs, which spares matching on very long text.
  if (email.size() > 320) return false;
  if (!emailPattern().match(email).hasMatch()) return false;
  // The pattern has ensured a single "@", so its index is the length of the part before it, at
  // most 64.
  return email.indexOf(u'@') <= 64;
}

// A reply to the user's own mail goes to the people it was sent to; otherwise Reply-To comes
// before From. With neither present, to stays empty. The user's own addresses are kept out of cc
// but not out of to.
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

// Asks the real rule instead of repeating it, so the answer cannot differ from what a reply to all
// would hold.
bool hasReplyAllRecipients(const MessageDetail& original, const QSet<QString>& own) {
  return !replyRecipients(original, true, own).cc.isEmpty();
}

// A prefix already there is kept rather than doubled: "AW: Hi" stays, "Hi" becomes "Re: Hi", and
// an empty subject becomes "Re:" because the outer trim drops the blank.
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
  // A text body of blanks only counts as absent, so the HTML body gets its turn.
  if (original.bodyText && !original.bodyText->trimmed().isEmpty()) {
    QString text = *original.bodyText;
    // Quoting splits at "\n"; a "\r" left in would end up at the end of each quoted line.
    text.replace(u"\r\n"_s, u"\n"_s);
    return trimEnd(text);
  }
  return htmlToText(original.bodyHtml.value_or(QString()));
}

QString quoteForReply(const MessageDetail& original, const QString& dateText) {
  const auto& from = original.summary.from;
  const QString sender = from ? from->displayName() : u"Unknown sender"_s;
  QStringList lines;
  // Lines already quoted get a bare ">", so "> a" becomes ">> a" and the depth stays readable. An
  // empty original still gives one line, ">", since splitting an empty text yields one empty
  // piece.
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
  // The empty entry becomes the blank line between the header lines and the body.
  lines.append(QString());
  lines.append(originalText(original));
  return lines.join(u'\n');
}

QString signatureBlock(const std::optional<QString>& signature) {
  if (!signature) return {};
  QString text = *signature;
  text.replace(u"\r\n"_s, u"\n"_s);
  // Trimming also turns a lone "-- " into "--", the form the first test below looks for.
  text = text.trimmed();
  // A signature that brings its own delimiter line keeps only the one added here.
  if (text == u"--"_s)
    text.clear();
  else if (text.startsWith(u"--\n"_s) || text.startsWith(u"-- \n"_s))
    text = text.mid(text.indexOf(u'\n') + 1).trimmed();
  if (text.isEmpty()) return {};
  // "Jane" and "-- \nJane" both give "\n\n-- \nJane". Callers need this exact text later as the
  // current block of swapSignature.
  return u"\n\n-- \n"_s + text;
}

// With a current block, its first occurrence is exchanged in place, and an empty replacement
// removes it. Without one, the new block goes before the anchor, or to the end when the anchor is
// unset or no longer in the body.
std::optional<QString> swapSignature(const QString& body, const QString& current,
                                     const std::optional<QString>& anchor,
                                     const QString& replacement) {
  if (!current.isEmpty()) {
    const qsizetype at = body.indexOf(current);
    // The user has edited the block, so nothing is replaced and the caller learns it from the
    // empty result.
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
  // Trailing blanks go first because the block brings its own line breaks: "Hi\n" and "\n\n--
  // \nJane" join to "Hi\n\n-- \nJane", with one blank line between.
  return trimEnd(body) + replacement;
}

QString htmlToText(const QString& html) {
  static const RX manyBreaks(uR"(\n{3,})"_s);
  const QStringView source(html);
  const qsizetype n = source.size();
  // The finders live for the whole pass and are asked with growing positions, so many unclosed
  // tags do not each cause a new search to the end.
  EndTagFinder styleEnd(source, "style"_L1), scriptEnd(source, "script"_L1),
      headEnd(source, "head"_L1);
  NextFinder tagEnd([source](qsizetype from) { return source.indexOf(u'>', from); });
  NextFinder bodyStart([source](qsizetype from) {
    for (qsizetype at = from; (at = source.indexOf(u"<body"_s, at, Qt::CaseInsensitive)) >= 0; ++at)
      if (at + 5 >= source.size() || !isWordChar(source[at + 5])) return at;
    return qsizetype(-1);
  });

  QString text;
  text.reserve(n);
  // White space waits for what follows: a run holding a line break is one blank, and a hidden
  // element in it is gone before the run is read.
  QString blanks;
  bool broken = false;
  // A table cell ends in a tab, as mail programs quote tables; the blanks around it are the
  // markup's, not the cell's.
  bool afterCell = false;
  // Writes the waiting white space: "a \n b" becomes "a b", while two blanks without a line break
  // stay two. After a cell it is dropped, and afterCell stays set until a visible character
  // arrives.
  const auto flush = [&] {
    if (!afterCell) text += broken ? u" "_s : blanks;
    blanks.clear();
    broken = false;
  };
  const auto add = [&](QChar c) {
    if (c.isSpace()) {
      blanks += c;
      broken = broken || c == u'\n' || c == u'\r';
    } else {
      flush();
      afterCell = false;
      text += c;
    }
  };
  qsizetype i = 0;
  while (i < n) {
    if (source[i] != u'<') {
      add(source[i++]);
      continue;
    }
    const qsizetype close = tagEnd.next(i + 1);
    if (close < 0) {  // no tag ends any more: the rest is text
      while (i < n) add(source[i++]);
      break;
    }
    const QStringView tag = source.sliced(i + 1, close - i - 1);
    EndTagFinder* hidden = startsWithName(tag, "style"_L1)    ? &styleEnd
                           : startsWithName(tag, "script"_L1) ? &scriptEnd
                           : startsWithName(tag, "head"_L1)   ? &headEnd
                                                              : nullptr;
    if (hidden) {
      // An element left open hides the rest, as a parser reads it; only a head ends where
      // the body begins (or, with no body either, is just its tag).
      if (const qsizetype after = hidden->next(close + 1); after >= 0) {
        // Jumping without a flush lets the blanks before and after the hidden element join into
        // one run.
        i = after;
        continue;
      }
      if (hidden != &headEnd) break;
      if (const qsizetype body = bodyStart.next(close + 1); body >= 0) {
        // The body tag itself is read next, as an ordinary tag that adds no text.
        i = body;
        continue;
      }
    }
    // The waiting blanks belong before whatever the tag adds, and "a <b>b</b>" needs them to keep
    // its blank.
    flush();
    if (isLineBreakTag(tag) || isBlockEndTag(tag)) {
      text += u'\n';
    } else if (isCellEndTag(tag)) {
      // The blanks before a cell's end are gone; an empty cell keeps its place.
      while (!afterCell && !text.isEmpty() && text.back().isSpace() && text.back() != u'\n')
        text.chop(1);
      // The cells "a", an empty one and "c" give "a\t\tc\t"; the last tab goes when the lines are
      // trimmed.
      text += u'\t';
      afterCell = true;
    } else if (startsWithName(tag, "li"_L1)) {
      text += u"• "_s;
    }
    i = close + 1;
  }
  flush();
  // Decoding waits until the tags are gone; otherwise "&lt;p&gt;" would turn into a tag and vanish
  // instead of showing as "<p>".
  text = decodeHtmlEntities(text);
  // By now white space has been collapsed, so "a&nbsp;&nbsp;b" keeps its two blanks.
  text.replace(QChar(0x00A0), u' ');
  QStringList lines = text.split(u'\n');
  // Trimming comes before the breaks are limited, because a line of blanks would hide a run: "a\n
  // \n\nb" first becomes "a\n\n\nb", then "a\n\nb".
  for (QString& line : lines) line = line.trimmed();
  text = lines.join(u'\n');
  text.replace(manyBreaks, u"\n\n"_s);
  return text.trimmed();
}

// Goes through the text once and does not read its own output again, so "&amp;lt;" gives "&lt;"
// and not "<".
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
      // "&#x41;" is read from its third character in base 16 and "&#65;" from its second in base
      // 10; both give "A". A number too large for the type clears ok.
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
    // An unknown name or a number out of range, such as "&foo;" or "&#0;", stays as written.
    out += replaced ? *replaced : m.captured(0);
  }
  out += QStringView(text).sliced(last);
  return out;
}

// The link is cut at "#", "?", "&" and "=" before anything is decoded, so an escaped "%26" inside
// a value does not split it. Addresses are decoded before parsing, which lets a quoted name arrive
// escaped.
ComposeInput composeInputFromMailto(const QString& link) {
  QString rest = stripMailto(link.trimmed());
  rest.truncate(rest.indexOf(u'#') < 0 ? rest.size() : rest.indexOf(u'#'));
  const qsizetype question = rest.indexOf(u'?');
  const QString rawPath = question < 0 ? rest : rest.first(question);
  const QString rawQuery = question < 0 ? QString() : rest.mid(question + 1);
  QMap<QString, QStringList> values;
  for (const QString& part : rawQuery.split(u'&', Qt::SkipEmptyParts)) {
    // Just the first "=" divides, so "body=a=b" keeps "a=b"; a key without "=" gets an empty
    // value.
    const qsizetype eq = part.indexOf(u'=');
    const QString key = decodeComponent(eq < 0 ? part : part.first(eq)).toLower();
    // Repeated keys are gathered in order: every cc counts, while subject and body take their
    // first value.
    values[key].append(eq < 0 ? QString() : decodeComponent(part.mid(eq + 1)));
  }
  ComposeInput input;
  const QString path = decodeComponent(rawPath);
  input.to = dedupeAddresses(parseAddresses(path) + parseAddresses(values.value(u"to"_s).join(u',')));
  input.cc = parseAddresses(values.value(u"cc"_s).join(u','));
  input.bcc = parseAddresses(values.value(u"bcc"_s).join(u','));
  input.subject = oneLine(values.value(u"subject"_s).value(0));
  // The key test tells a missing body from an empty one, and a key present has at least one value,
  // which first() needs.
  if (values.contains(u"body"_s)) input.bodyText = values.value(u"body"_s).first();
  return input;
}

}  // namespace qp
