#pragma once

// What an attachment's file name says about it before it is opened or saved, and the name made
// safe to show and to save on Windows.
//
//   if (qp::attachmentRisk(a.filename) == qp::AttachmentRisk::dangerous) warnFirst();
//   dialog->selectFile(qp::sanitizeFilename(download.filename));

#include <QString>
#include <optional>

namespace qp {

enum class AttachmentRisk { viewable, dangerous, unknown };

// The invisible format characters that are dropped from file names and link texts: the listed
// ones and every Default_Ignorable_Code_Point.
bool isInvisibleCharacter(char32_t c);
// `text` without them.
QString withoutInvisibleCharacters(const QString& text);

// Dangerous extensions are checked before the viewable ones.
AttachmentRisk attachmentRisk(const QString& filename);
// The media type a viewer gets for the name's extension, else "application/octet-stream".
QString viewerMimeType(const QString& filename);
// The lower-case extension of the sanitised name, or none.
std::optional<QString> fileExtension(const QString& filename);
// Without invisible characters, controls as blanks, blanks collapsed and trimmed; never empty.
QString displayFilename(const QString& filename);
// A name Windows saves as it reads: no reserved characters, no dots or blanks at its ends, no
// device name, at most 120 code units (keeping a short extension); never empty.
QString sanitizeFilename(const QString& filename);

}  // namespace qp
