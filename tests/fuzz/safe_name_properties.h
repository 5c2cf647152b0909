#pragma once

#include "core/storage/safe_filename.h"
#include "fuzz_support.h"

namespace qp::fuzz {

// What every saved name must be: never empty, "." or "..", no forbidden or invisible character,
// no leading dot, no trailing dot or blank, and unchanged by a second cleaning.
inline void checkSafeName(const QString& safe, const QString& from) {
  const QString detail = from + QStringLiteral(" -> ") + safe;
  check(!safe.isEmpty(), "never empty", detail);
  check(safe != u"." && safe != u"..", "never . or ..", detail);
  check(!safe.startsWith(u'.'), "no leading dot", detail);
  check(!safe.endsWith(u'.') && !safe.back().isSpace(), "no trailing dot or blank", detail);
  for (qsizetype i = 0; i < safe.size(); ++i) {
    const QChar c = safe.at(i);
    check(c.unicode() >= 32 && !QStringLiteral("/\\:*?\"<>|").contains(c),
          "no forbidden character", detail);
    check(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
          "no invisible character", detail);
  }
  check(safeFilename(safe) == safe, "cleaning twice changes nothing", detail);
}

}  // namespace qp::fuzz
