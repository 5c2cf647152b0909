#pragma once

// The server reads a "matches regex" text as an ECMAScript pattern (case-sensitive, not
// multi-line, without the Unicode flag); the editor checks it with PCRE2.

#include <QString>

#include <optional>

namespace qp {

// The pattern written for PCRE2 to check, so that PCRE2 accepts what ECMAScript accepts:
// escapes that only ECMAScript knows (\u00e9, \0, octal and identity escapes) are spelled
// out, a surrogate pair of two escapes joined, "[^]", "[]" and "[:alpha:]" become classes PCRE2
// reads alike, counts shrink to 0 or 1, group names to short ones, and a lookbehind becomes a
// lookahead (ECMAScript takes one of any length). For the check only, never for matching. None
// for syntax only PCRE2 has ("(?i)", "(*…)", possessive quantifiers, "\k{name}") and for what
// the rewrite would hide: a quantified lookbehind, counts out of order.
std::optional<QString> ecmaPatternToCheck(const QString& pattern);

}  // namespace qp
