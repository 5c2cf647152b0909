/*
 * Turns style sheet text into rules, each with a checked selector, an optional checked media query
 * and its declarations. rulesOf first strips comments, then readRules walks the text, cutting at
 * the ends that findOutside and blockEnd report and passing the pieces to safeMedia, safeSelector
 * and declarationsOf. safeSelector relies on compoundsOf for structure and adds its own check of
 * the characters. No state is kept between calls, and malformed input is dropped or ends the
 * reading rather than raising an error.
 */
#include "features/message/body/html_css.h"

namespace qp::css {
namespace {

using namespace Qt::Literals::StringLiterals;

// The end of a quoted string that opens at `at`, or the end of the text.
qsizetype stringEnd(QStringView text, qsizetype at) {
  const QChar quote = text[at];
  for (qsizetype i = at + 1; i < text.size(); ++i) {
    // The character after a backslash is skipped, so an escaped quote does not end the string. An
    // unclosed string runs to the end of the text, which ends the caller's loop as well.
    if (text[i] == u'\\') ++i;
    else if (text[i] == quote) return i;
  }
  return text.size();
}

// The first of `stops` at `from` or after, outside quotes and parentheses, or -1.
qsizetype findOutside(QStringView text, qsizetype from, QStringView stops) {
  // In "a:url(x;y);b" a search for ";" passes the one at 7, where the depth is 1, and returns 10.
  int depth = 0;
  for (qsizetype i = from; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"' || c == u'\'') i = stringEnd(text, i);
    else if (c == u'(') ++depth;
    else if (c == u')' && depth > 0) --depth;
    else if (depth == 0 && stops.contains(c)) return i;
  }
  return -1;
}

// The "}" that closes the block opened at `open`, or the end of the text.
qsizetype blockEnd(QStringView text, qsizetype open) {
  // The count starts at zero and the brace at `open` raises it to one, so `open` must point at a
  // "{". Nested blocks are passed over whole.
  int depth = 0;
  for (qsizetype i = open; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"' || c == u'\'') i = stringEnd(text, i);
    else if (c == u'{') ++depth;
    else if (c == u'}' && --depth == 0) return i;
  }
  return text.size();
}

QString withoutComments(QStringView sheet) {
  QString out;
  out.reserve(sheet.size());
  for (qsizetype i = 0; i < sheet.size(); ++i) {
    if (sheet.mid(i, 2) == u"/*") {
      const qsizetype close = sheet.indexOf(u"*/", i + 2);
      if (close < 0) break;
      i = close + 1;
      // A blank takes the comment's place, so the words on either side of it do not run together.
      out += u' ';
      continue;
    }
    // The markers an old sheet hid itself from old browsers with.
    if (sheet.mid(i, 4) == u"<!--") {
      i += 3;
      continue;
    }
    if (sheet.mid(i, 3) == u"-->") {
      i += 2;
      continue;
    }
    out += sheet[i];
  }
  return out;
}

QString collapsed(QStringView text) { return text.toString().simplified(); }

// Looser than a CSS identifier: letters and digits of any script pass, a leading digit too. A
// backslash does not, so selectors with escaped names are refused.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_'; }

// Appends to `out`, which the @media recursion shares, so `maxRules` bounds the whole sheet and
// not each block. Every pass of the loop moves `i` forward or returns.
void readRules(QStringView text, const QString& media, qsizetype maxRules, QList<Rule>& out) {
  qsizetype i = 0;
  while (i < text.size() && out.size() < maxRules) {
    const QChar c = text[i];
    if (c.isSpace() || c == u'}' || c == u';') {
      ++i;
      continue;
    }
    if (c == u'@') {
      qsizetype nameEnd = i + 1;
      while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
      const QString name = text.mid(i + 1, nameEnd - i - 1).toString().toLower();
      const qsizetype stop = findOutside(text, nameEnd, u";{");
      if (stop < 0) return;
      if (text[stop] == u';') {  // @import, @charset, @namespace: nothing kept
        i = stop + 1;
        continue;
      }
      const qsizetype close = blockEnd(text, stop);
      // A non-empty `media` means we are already inside an @media, so a nested one is skipped
      // whole. For "@media print{p{color:red}}" the query is "print" and the inner call reads
      // "p{color:red}".
      if (name == u"media" && media.isEmpty()) {
        if (const auto query = safeMedia(text.mid(nameEnd, stop - nameEnd)))
          readRules(text.mid(stop + 1, close - stop - 1), *query, maxRules, out);
      }
      i = close + 1;
      continue;
    }
    const qsizetype open = findOutside(text, i, u"{");
    if (open < 0) return;
    // An unclosed block ends with the text; its declarations are still read, and `i` then lies
    // past the end, which stops the loop.
    const qsizetype close = blockEnd(text, open);
    const auto selector = safeSelector(text.mid(i, open - i));
    if (selector) {
      Rule rule{media, *selector, declarationsOf(text.mid(open + 1, close - open - 1))};
      // Rules left without declarations are not stored and do not count towards `maxRules`.
      if (!rule.declarations.isEmpty()) out.append(std::move(rule));
    }
    i = close + 1;
  }
}

}  // namespace

QList<Declaration> declarationsOf(QStringView block) {
  QList<Declaration> out;
  qsizetype i = 0;
  while (i < block.size()) {
    qsizetype end = findOutside(block, i, u";");
    if (end < 0) end = block.size();
    const QStringView part = block.mid(i, end - i);
    i = end + 1;
    // The first colon splits, so later ones, as in a URL, stay in the value. A part with no colon,
    // or nothing before it, is skipped and the rest is still read.
    const qsizetype colon = part.indexOf(u':');
    if (colon <= 0) continue;
    Declaration d{part.left(colon).trimmed().toString().toLower(),
                  part.mid(colon + 1).trimmed().toString()};
    // The last "!" is tested, with blanks allowed after it, so "red ! important" gives "red" and
    // sets the flag. Anything else after it leaves the value as written.
    const qsizetype bang = d.value.lastIndexOf(u'!');
    if (bang >= 0 && d.value.mid(bang + 1).trimmed().compare(u"important"_s, Qt::CaseInsensitive) == 0) {
      d.important = true;
      d.value = d.value.left(bang).trimmed();
    }
    if (!d.property.isEmpty() && !d.value.isEmpty()) out.append(std::move(d));
  }
  return out;
}

QList<Rule> rulesOf(QStringView sheet, qsizetype maxRules) {
  QList<Rule> out;
  const QString text = withoutComments(sheet);
  readRules(text, {}, maxRules, out);
  return out;
}

std::optional<QList<Compound>> compoundsOf(QStringView selector) {
  const QString text = collapsed(selector);
  QList<Compound> out;
  if (text.isEmpty()) return std::nullopt;
  Compound current;
  QChar combinator;
  qsizetype start = 0;  // of the current compound
  bool any = false;     // the current compound has begun
  // Stores the compound that ends at `end` with the combinator met before it, then resets both for
  // the next one. False means the compound is too long.
  const auto finish = [&](qsizetype end) {
    if (!any) return end == start;
    if (end - start > kMaxCompoundChars) return false;
    current.combinator = out.isEmpty() ? QChar() : combinator;
    out.append(std::move(current));
    current = Compound();
    any = false;
    combinator = QChar();
    return true;
  };
  qsizetype i = 0;
  const auto name = [&] {
    const qsizetype from = i;
    while (i < text.size() && isNameChar(text[i])) ++i;
    return text.mid(from, i - from);
  };
  while (i < text.size()) {
    const QChar c = text[i];
    if (c == u' ' || c == u'>' || c == u'+' || c == u'~') {
      if (any && !finish(i)) return std::nullopt;
      // A blank is only provisional: in "a > b" the blank sets ' ', ">" replaces it, and the
      // second blank changes nothing.
      if (c != u' ') {
        if (!combinator.isNull() && combinator != u' ') return std::nullopt;  // "a > > b"
        combinator = c;
      } else if (combinator.isNull()) {
        combinator = c;
      }
      ++i;
      start = i;
      continue;
    }
    if (!any) {
      if (!out.isEmpty() && combinator.isNull()) return std::nullopt;
      if (out.isEmpty() && !combinator.isNull()) return std::nullopt;  // a leading combinator
      start = i;
      any = true;
    }
    if (c == u'*') {
      ++i;
    } else if (isNameChar(c)) {
      current.tag = name().toLower();
    } else if (c == u'.' || c == u'#') {
      ++i;
      const QString n = name();
      if (n.isEmpty()) return std::nullopt;
      if (c == u'.') current.classes.append(n);
      else current.id = n;
    } else if (c == u'[') {
      // The test inside the brackets is counted but not read; safeSelector checks its characters.
      const qsizetype close = text.indexOf(u']', i);
      if (close < 0) return std::nullopt;
      ++current.attributes;
      i = close + 1;
    } else if (c == u':') {
      while (i < text.size() && text[i] == u':') ++i;
      const QString pseudo = name().toLower();
      if (pseudo.isEmpty()) return std::nullopt;
      // Only the flag is recorded here; the compound is still accepted.
      if (pseudo.startsWith(u"nth-") || pseudo.startsWith(u"last-") || pseudo.startsWith(u"only-") ||
          pseudo == u"first-of-type")
        current.siblings = true;
      if (pseudo == u"not") current.negation = true;
      if (i < text.size() && text[i] == u'(') {
        const qsizetype close = text.indexOf(u')', i);
        if (close < 0) return std::nullopt;
        // Its argument is plain: no parentheses within, so nothing nests.
        if (text.mid(i + 1, close - i - 1).contains(u'(')) return std::nullopt;
        i = close + 1;
      }
    } else {
      return std::nullopt;
    }
  }
  // The last compound has no combinator after it to close it, so it is stored here, under the same
  // length limit.
  if (!finish(i) || out.isEmpty()) return std::nullopt;
  return out;
}

std::optional<QString> safeSelector(QStringView selector) {
  const QString text = collapsed(selector);
  if (text.isEmpty() || text.size() > 1000) return std::nullopt;
  // Every comma splits, even inside parentheses, so ":is(a,b)" yields ":is(a", which compoundsOf
  // refuses. One refused part drops the whole list.
  const QStringList parts = text.split(u',');
  if (parts.size() > kMaxSelectors) return std::nullopt;
  for (const QString& part : parts) {
    const auto compounds = compoundsOf(part);
    if (!compounds || compounds->size() > kMaxCompounds) return std::nullopt;
  }
  // A second pass over the characters, because compoundsOf steps over attribute tests and
  // pseudo-class arguments without looking at what they hold.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"' || c == u'\'') {
      // An attribute's value: plain words only.
      const qsizetype close = text.indexOf(c, i + 1);
      if (close < 0) return std::nullopt;
      for (qsizetype k = i + 1; k < close; ++k) {
        const QChar v = text[k];
        if (!isNameChar(v) && v != u' ' && v != u'.' && v != u':' && v != u'/') return std::nullopt;
      }
      i = close;
      continue;
    }
    if (isNameChar(c) || QStringView(u" .#*>+~:,()[]=^$|").contains(c)) continue;
    return std::nullopt;
  }
  return text;
}

std::optional<QString> safeMedia(QStringView query) {
  const QString text = collapsed(query);
  if (text.size() > 300) return std::nullopt;
  for (const QChar c : text) {
    if (!isNameChar(c) && !QStringView(u" ():,.").contains(c)) return std::nullopt;
  }
  // An empty query becomes "all", so readRules sees a non-empty `media` inside that block too and
  // does not descend a second level.
  return text.isEmpty() ? u"all"_s : text;
}

}  // namespace qp::css
