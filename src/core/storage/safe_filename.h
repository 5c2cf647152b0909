#pragma once

#include <QString>

namespace qp {

inline constexpr qsizetype kMaxExtensionPart = 20;

// A name that can be used as a file name on every platform and reads as what it is: no path
// separators or characters Windows refuses (each becomes "_"), no invisible control or format
// characters (dropped), no leading dots (hidden files, ".."), no trailing dots or blanks (Windows
// drops them), no Windows device name ("_" in front), never empty.
// It is also cut to what every file system takes (see shortenFilename).
QString safeFilename(const QString& name);

// The longest name a file system takes: 255 UTF-16 code units on Windows, 255 bytes of UTF-8
// elsewhere.
inline constexpr qsizetype kMaxFilenameLength = 255;

// `name` cut to at most `maxUnits` UTF-16 code units and, except on Windows, to at most
// kMaxFilenameLength bytes of UTF-8, at whole characters. Its extension part (from the last "."
// that is not the first character to the end, when that is at most `maxExtension` code units)
// stays; the rest loses trailing white space.
QString shortenFilename(const QString& name, qsizetype maxUnits,
                        qsizetype maxExtension = kMaxExtensionPart);

}  // namespace qp
