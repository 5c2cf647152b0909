#pragma once

#include <QString>

namespace qp {

// A name that can be used as a file name on every platform and reads as what it is: no path
// separators or characters Windows refuses (each becomes "_"), no invisible control or format
// characters (dropped), no leading dots (hidden files, ".."), no trailing dots or blanks (Windows
// drops them), no Windows device name ("_" in front), never empty.
QString safeFilename(const QString& name);

}  // namespace qp
