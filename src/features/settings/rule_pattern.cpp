#include "features/settings/rule_pattern.h"

#include <QHash>
#include <QList>
#include <QStringView>

#include <algorithm>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

char ascii(QChar c) {
  return c.unicode() < 128 ? char(c.unicode()) : '\0';
}
bool isDigit(QChar c) {
  return ascii(c) >= '0' && ascii(c) <= '9';
}
bool isOctal(QChar c) {
  return ascii(c) >= '0' && ascii(c) <= '7';
}
bool isHex(QChar c) {
  const char a = ascii(c);
  return isDigit(c) || (a >= 'a' && a <= 'f') || (a >= 'A' && a <= 'F');
}
bool isLetter(QChar c) {
  const char a = ascii(c);
  return (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z');
}
bool hexRun(const QString& p, qsizetype at, qsizetype count) {
  if (at + count > p.size()) return false;
  for (qsizetype k = at; k < at + count; ++k)
    if (!isHex(p[k])) return false;
  return true;
}
QString codePoint(uint value) {
  return u"\\x{"_s + QString::number(value, 16) + u'}';
}

// A quantifier in braces ({n}, {n,}, {n,m}) that starts at `at`; any other brace is a literal
// one in both. Its numbers stop growing at 2^31 - 1, as V8 reads them.
struct Count {
  qsizetype end = 0;
  qint64 min = 0;
  std::optional<qint64> max;  // none for {n,}
};

std::optional<Count> bracedCountAt(const QString& p, qsizetype at) {
  if (at >= p.size() || p[at] != u'{') return std::nullopt;
  const auto number = [&p](qsizetype& j) {
    qint64 value = 0;
    for (; j < p.size() && isDigit(p[j]); ++j)
      value = std::min<qint64>(value * 10 + (ascii(p[j]) - '0'), 0x7fffffff);
    return value;
  };
  Count count;
  qsizetype j = at + 1;
  count.min = number(j);
  if (j == at + 1) return std::nullopt;
  count.max = count.min;
  if (j < p.size() && p[j] == u',') {
    const qsizetype from = ++j;
    count.max = number(j);
    if (j == from) count.max.reset();
  }
  if (j >= p.size() || p[j] != u'}') return std::nullopt;
  count.end = j + 1;
  return count;
}

struct Groups {
  int count = 0;
  bool named = false;
};

// The capturing groups, which decide whether "\2" refers back or is an octal escape.
Groups groupsOf(const QString& p) {
  Groups g;
  bool inClass = false;
  for (qsizetype i = 0; i < p.size(); ++i) {
    const QChar c = p[i];
    if (c == u'\\') {
      ++i;
    } else if (inClass) {
      inClass = c != u']';
    } else if (c == u'[') {
      inClass = true;
    } else if (c == u'(') {
      const QStringView rest = QStringView(p).mid(i + 1);
      if (!rest.startsWith(u'?')) {
        ++g.count;
      } else if (rest.startsWith(u"?<") && !rest.startsWith(u"?<=") && !rest.startsWith(u"?<!")) {
        ++g.count;
        g.named = true;
      }
    }
  }
  return g;
}

// ECMAScript's legacy octal escape starting at `i`: up to three digits, at most \377.
QString octalAt(const QString& p, qsizetype& i) {
  const int most = ascii(p[i]) <= '3' ? 3 : 2;
  uint value = 0;
  for (int n = 0; n < most && i < p.size() && isOctal(p[i]); ++n, ++i)
    value = value * 8 + uint(ascii(p[i]) - '0');
  return codePoint(value);
}

bool isClassEscapeAt(const QString& p, qsizetype at) {
  return at + 1 < p.size() && p[at] == u'\\' && QStringView(u"dDwWsS").contains(p[at + 1]);
}

// Without the Unicode flag a class holds UTF-16 code units. PCRE2 takes no surrogate, so the
// units from U+D800 up move up by 0x800: each is a character it takes, and ranges keep their order.
QString classUnit(uint unit) {
  return codePoint(unit >= 0xD800 ? unit + 0x800 : unit);
}

// The \uhhhh escape at `at`, if there is one.
std::optional<uint> unitEscapeAt(const QString& p, qsizetype at) {
  if (at + 1 >= p.size() || p[at] != u'\\' || p[at + 1] != u'u' || !hexRun(p, at + 2, 4))
    return std::nullopt;
  return p.mid(at + 2, 4).toUInt(nullptr, 16);
}

bool isIdStart(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
      return c != 0x2E2F;  // a pattern symbol, though a letter
    default:
      return c == 0x1885 || c == 0x1886 || c == 0x2118 || c == 0x212E || c == 0x309B || c == 0x309C;
  }
}
bool isIdContinue(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
      return true;
    default:
      return isIdStart(c) || c == 0x00B7 || c == 0x0387 || (c >= 0x1369 && c <= 0x1371) ||
             c == 0x19DA || c == 0x200C || c == 0x200D;
  }
}

// The group name that starts at `i` and ends with ">", read as ECMAScript reads it (an
// identifier, its characters also as \u escapes); `i` ends after the ">". None when it is no name.
std::optional<QString> groupNameAt(const QString& p, qsizetype& i) {
  std::u32string name;
  while (i < p.size() && p[i] != u'>') {
    char32_t c = p[i].unicode();
    if (p[i] == u'\\') {
      const std::optional<uint> unit = unitEscapeAt(p, i);
      if (unit) {
        c = *unit;
        i += 6;
        const std::optional<uint> low = unitEscapeAt(p, i);
        if (QChar::isHighSurrogate(c) && low && QChar::isLowSurrogate(*low)) {
          c = QChar::surrogateToUcs4(char16_t(c), char16_t(*low));
          i += 6;
        }
      } else if (i + 2 < p.size() && p[i + 1] == u'u' && p[i + 2] == u'{') {
        qsizetype j = i + 3;
        while (j < p.size() && isHex(p[j])) ++j;
        bool ok = false;
        const uint value = p.mid(i + 3, j - i - 3).toUInt(&ok, 16);
        if (!ok || value > 0x10FFFF || j >= p.size() || p[j] != u'}') return std::nullopt;
        c = value;
        i = j + 1;
      } else {
        return std::nullopt;
      }
    } else if (p[i].isHighSurrogate() && i + 1 < p.size() && p[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(p[i], p[i + 1]);
      i += 2;
    } else {
      ++i;
    }
    const bool ok = c == U'$' || c == U'_' || (name.empty() ? isIdStart(c) : isIdContinue(c));
    if (!ok) return std::nullopt;
    name += c;
  }
  if (i >= p.size() || name.empty()) return std::nullopt;
  ++i;
  return QString::fromStdU32String(name);
}

}  // namespace

std::optional<QString> ecmaPatternToCheck(const QString& p) {
  const Groups groups = groupsOf(p);
  // Group names as PCRE2 takes them (at most 32 word characters): one short name per name.
  QHash<QString, QString> names;
  const auto nameFor = [&names](const QString& name) {
    auto it = names.find(name);
    if (it == names.end()) it = names.insert(name, u"n"_s + QString::number(names.size() + 1));
    return *it;
  };
  QString out;
  out.reserve(p.size() + 8);
  bool inClass = false;
  bool afterClassEscape = false;  // in a class: the last item was \d, \w or \s
  bool quantified = false;        // outside: the last item was a quantifier
  bool afterLookbehind = false;   // outside: the last item was a lookbehind, which takes none
  QList<bool> openGroups;         // outside: per open group, whether it is a lookbehind
  qsizetype i = 0;
  while (i < p.size()) {
    const QChar c = p[i];
    const bool lookbehindEnded = std::exchange(afterLookbehind, false);
    if (c == u'\\') {
      quantified = false;
      afterClassEscape = false;
      if (i + 1 >= p.size()) {  // refused by both
        out += c;
        ++i;
        continue;
      }
      const QChar n = p[i + 1];
      const char a = ascii(n);
      i += 2;
      if (a == 'u' || a == 'x') {
        // \uhhhh and \xhh; without their digits the letter stands for itself.
        const qsizetype digits = a == 'u' ? 4 : 2;
        if (hexRun(p, i, digits)) {
          uint unit = p.mid(i, digits).toUInt(nullptr, 16);
          i += digits;
          if (inClass) {
            out += classUnit(unit);
            continue;
          }
          // Outside a class a pair written as two escapes is one character, and a lone half
          // stands for U+FFFD, which PCRE2 takes.
          const std::optional<uint> low = unitEscapeAt(p, i);
          if (QChar::isHighSurrogate(unit) && low && QChar::isLowSurrogate(*low)) {
            unit = QChar::surrogateToUcs4(char16_t(unit), char16_t(*low));
            i += 6;
          } else if (QChar::isSurrogate(unit)) {
            unit = 0xFFFD;
          }
          out += codePoint(unit);
        } else {
          out += n;
        }
      } else if (a == 'c') {
        if (i < p.size() && isLetter(p[i])) {
          out += u"\\c"_s + p[i];
          ++i;
        } else {
          out += u"\\\\c"_s;  // a backslash and a "c"
        }
      } else if (a == 'k' && groups.named) {
        // With a named group \k must name one; PCRE2 would also take \k{name} and \k'name'.
        if (inClass || i >= p.size() || p[i] != u'<') return std::nullopt;
        ++i;
        const std::optional<QString> name = groupNameAt(p, i);
        if (!name) return std::nullopt;
        out += u"\\k<"_s + nameFor(*name) + u'>';
      } else if (isDigit(n)) {
        qsizetype end = i;
        while (end < p.size() && isDigit(p[end])) ++end;
        bool ok = false;
        const int number = p.mid(i - 1, end - i + 1).toInt(&ok);
        if (!inClass && a != '0' && ok && number <= groups.count) {
          out += u"\\g{"_s + QString::number(number) + u'}';
          i = end;
        } else if (a == '8' || a == '9') {
          out += n;
        } else {
          --i;
          out += octalAt(p, i);
        }
      } else if (QStringView(u"dDwWsS").contains(n)) {
        out += u'\\' + QString(n);
        afterClassEscape = inClass;
      } else if (QStringView(u"bfnrt").contains(n) || (a == 'B' && !inClass)) {
        out += u'\\' + QString(n);
      } else if (a == 'v') {
        out += codePoint(0x0B);  // PCRE2's \v is a class of vertical space
      } else if (isLetter(n)) {
        out += n;  // an identity escape: \p, \Q, \A, \z and the like stand for the letter
      } else if (n.isSurrogate()) {
        out += inClass ? classUnit(n.unicode()) : codePoint(0xFFFD);
      } else {
        out += u'\\' + QString(n);
      }
      continue;
    }

    if (inClass) {
      if (c == u']') {
        inClass = false;
        out += c;
      } else if (c == u'[') {
        out += u"\\["_s;  // never the start of a POSIX class
      } else if (c == u'-' && (afterClassEscape || isClassEscapeAt(p, i + 1))) {
        out += u"\\-"_s;  // next to \d, \w or \s a dash is a dash, not a range
      } else if (c.unicode() >= 0xD800) {
        out += classUnit(c.unicode());
      } else {
        out += c;
      }
      afterClassEscape = false;
      ++i;
      continue;
    }

    const QStringView rest = QStringView(p).mid(i);
    if (c == u'[') {
      quantified = false;
      if (rest.startsWith(u"[^]")) {
        out += u"[\\s\\S]"_s;  // any character
        i += 3;
      } else if (rest.startsWith(u"[]")) {
        out += u"[^\\s\\S]"_s;  // no character
        i += 2;
      } else {
        inClass = true;
        const qsizetype open = rest.startsWith(u"[^") ? 2 : 1;
        out += rest.left(open);
        i += open;
        // "[:alpha:]" is a class of ":alph" there; PCRE2 would read a POSIX class.
        if (i < p.size() && QStringView(u":.=").contains(p[i])) {
          out += u'\\' + QString(p[i]);
          ++i;
        }
      }
      continue;
    }
    if (c == u'(') {
      quantified = false;
      if (rest.startsWith(u"(*")) return std::nullopt;
      if (rest.startsWith(u"(?<=") || rest.startsWith(u"(?<!")) {
        // PCRE2 takes only lookbehinds of a fixed length, ECMAScript any: for the check the
        // lookahead of the same group, whose grammar is the same, stands in.
        out += rest.startsWith(u"(?<=") ? u"(?="_s : u"(?!"_s;
        i += 4;
        openGroups.append(true);
        continue;
      }
      if (rest.startsWith(u"(?<")) {
        i += 3;
        const std::optional<QString> name = groupNameAt(p, i);
        if (!name) return std::nullopt;
        out += u"(?<"_s + nameFor(*name) + u'>';
        openGroups.append(false);
        continue;
      }
      qsizetype open = 1;
      if (rest.startsWith(u"(?")) {
        if (rest.startsWith(u"(?:") || rest.startsWith(u"(?=") || rest.startsWith(u"(?!"))
          open = 3;
        else
          return std::nullopt;  // inline options, comments, atomic groups: PCRE2's own
      }
      out += rest.left(open);
      i += open;
      openGroups.append(false);
      continue;
    }
    if (c == u')' && !openGroups.isEmpty()) {
      quantified = false;
      afterLookbehind = openGroups.takeLast();
      out += c;
      ++i;
      continue;
    }
    const std::optional<Count> braced = bracedCountAt(p, i);
    if (c == u'*' || c == u'+' || c == u'?' || braced) {
      if (lookbehindEnded) return std::nullopt;
      if (quantified) return std::nullopt;  // PCRE2 reads a possessive quantifier here
      if (braced) {
        if (braced->max && *braced->max < braced->min) return std::nullopt;
        // Only the order of the numbers decides, and PCRE2 takes none above 65535 and copies
        // a group once per repeat, up to its size limit: 0 or 1 stands for each.
        const auto small = [](qint64 n) { return QString::number(std::min<qint64>(n, 1)); };
        out += u'{' + small(braced->min) + u',' + (braced->max ? small(*braced->max) : QString()) +
               u'}';
        i = braced->end;
      } else {
        out += c;
        ++i;
      }
      if (i < p.size() && p[i] == u'?') {  // lazy
        out += u'?';
        ++i;
      }
      quantified = true;
      continue;
    }
    quantified = false;
    if (c.isHighSurrogate() && i + 1 < p.size() && p[i + 1].isLowSurrogate()) {
      out += rest.left(2);
      i += 2;
    } else {
      out += c.isSurrogate() ? codePoint(0xFFFD) : QString(c);
      ++i;
    }
  }
  return out;
}

}  // namespace qp
