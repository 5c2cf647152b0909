#pragma once

#include <QString>

namespace qp {

// A name that can be used as a file name on every platform: no path separators, no characters
// Windows refuses, no leading dots (hidden files, ".."), never empty.
QString safeFilename(const QString& name);

}  // namespace qp
