#include "features/settings/rule_pattern.h"

#include <QStringView>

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

// The end of a quantifier in braces ({n}, {n,}, {n,m}) that starts at `at`, or none: any other
// brace is a literal one in both.
std::optional<qsizetype> bracedQuantifierEnd(const QString& p, qsizetype at) {
  if (at >= p.size() || p[at] != u'{') return std::nullopt;
  qsizetype j = at + 1;
  while (j < p.size() && isDigit(p[j])) ++j;
  if (j == at + 1) return std::nullopt;
  if (j < p.size() && p[j] == u',') {
    ++j;
    while (j < p.size() && isDigit(p[j])) ++j;
  }
  if (j >= p.size() || p[j] != u'}') return std::nullopt;
  return j + 1;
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

}  // namespace

std::optional<QString> ecmaPatternToCheck(const QString& p) {
  const Groups groups = groupsOf(p);
  QString out;
  out.reserve(p.size() + 8);
  bool inClass = false;
  bool afterClassEscape = false;  // in a class: the last item was \d, \w or \s
  bool quantified = false;        // outside: the last item was a quantifier
  qsizetype i = 0;
  while (i < p.size()) {
    const QChar c = p[i];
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
          out += codePoint(p.mid(i, digits).toUInt(nullptr, 16));
          i += digits;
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
        out += u"\\k"_s;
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
      }
      continue;
    }
    if (c == u'(') {
      quantified = false;
      if (rest.startsWith(u"(*")) return std::nullopt;
      qsizetype open = 1;
      if (rest.startsWith(u"(?")) {
        if (rest.startsWith(u"(?:") || rest.startsWith(u"(?=") || rest.startsWith(u"(?!"))
          open = 3;
        else if (rest.startsWith(u"(?<=") || rest.startsWith(u"(?<!"))
          open = 4;  // written as a lookahead below
        else if (rest.startsWith(u"(?<"))
          open = 3;
        else
          return std::nullopt;  // inline options, comments, atomic groups: PCRE2's own
      }
      // PCRE2 takes only lookbehinds of a fixed length, ECMAScript any: for the check the
      // lookahead of the same group, whose grammar is the same, stands in.
      if (open == 4)
        out += rest.startsWith(u"(?<=") ? u"(?="_s : u"(?!"_s;
      else
        out += rest.left(open);
      i += open;
      continue;
    }
    const std::optional<qsizetype> braced = bracedQuantifierEnd(p, i);
    if (c == u'*' || c == u'+' || c == u'?' || braced) {
      if (quantified) return std::nullopt;  // PCRE2 reads a possessive quantifier here
      const qsizetype end = braced ? *braced : i + 1;
      out += QStringView(p).mid(i, end - i);
      i = end;
      if (i < p.size() && p[i] == u'?') {  // lazy
        out += u'?';
        ++i;
      }
      quantified = true;
      continue;
    }
    quantified = false;
    out += c;
    ++i;
  }
  return out;
}

}  // namespace qp
