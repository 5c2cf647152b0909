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

// A selector made only of names, classes, ids, combinators, pseudo-classes and simple
// attribute tests; none for anything else.
std::optional<QString> safeSelector(QStringView selector);

// A media query of words, numbers with units, parentheses, colons and commas; none otherwise.
std::optional<QString> safeMedia(QStringView query);

}  // namespace qp::css
