#pragma once

// A small reader of the CSS a mail carries, in a style attribute or a <style> block: it splits
// rules and declarations and checks selectors and media queries, so that the pre-pass writes
// them out again from parts it has read, never the sender's text as it stands.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace qp::css {

struct Declaration {
  QString property;  // lower case
  QString value;     // as written, without "!important"
  bool important = false;
};

// The declarations of a style attribute or of a rule's block; ";" inside quotes or
// parentheses does not end one.
QList<Declaration> declarationsOf(QStringView block);

struct Rule {
  QString media;     // the query of the @media it lies in, checked; empty for none
  QString selector;  // checked, blanks collapsed
  QList<Declaration> declarations;
};

// The rules of a style sheet, at most `maxRules`: comments removed, @media read one level
// deep, every other at-rule (@import, @font-face, @keyframes…) and any rule whose selector or
// query holds what a selector may not dropped.
QList<Rule> rulesOf(QStringView sheet, qsizetype maxRules);

// One compound of a selector ("td.x:first-child") and the combinator that joins it to the
// compound on its left (' ', '>', '+' or '~'; none for the first).
struct Compound {
  QString tag;  // lower case; empty for none or "*"
  QStringList classes;
  QString id;
  int attributes = 0;
  bool siblings = false;  // a pseudo-class that counts the siblings (:nth-child, :last-of-type…)
  bool negation = false;  // :not(…), which the engine parses again at every test
  QChar combinator;
};

// The compounds of one selector of a list, left to right; none for a selector that is not
// made of them.
std::optional<QList<Compound>> compoundsOf(QStringView selector);

// A selector list made only of names, classes, ids, combinators, pseudo-classes and simple
// attribute tests, of a size the engine matches quickly: at most kMaxSelectors selectors of at
// most kMaxCompounds compounds of kMaxCompoundChars each, no parentheses within a
// pseudo-class's own; none for anything else. (The work of matching it against a document is
// weighed where the document is known.)
std::optional<QString> safeSelector(QStringView selector);
inline constexpr int kMaxSelectors = 32;
inline constexpr int kMaxCompounds = 8;
inline constexpr int kMaxCompoundChars = 128;

// A media query of words, numbers with units, parentheses, colons and commas; none otherwise.
std::optional<QString> safeMedia(QStringView query);

}  // namespace qp::css
