/*
 * Picks an icon for a file in two stages. A name with an extension is decided by that extension
 * alone: the risk check first, then the types with an icon of their own, then the viewer's media
 * type, then the lists of extensions. The media type passed in counts only when the name has no
 * extension.
 */
#include "core/files/file_type_icon.h"

#include "core/files/attachment_safety.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace qp {

ui::Icon fileTypeIcon(const QString& mimeType, const QString& filename) {
  using ui::Icon;
  // An extension that no branch recognises ends at InsertDriveFile, even when mimeType says
  // "image/png".
  if (const auto extension = fileExtension(filename)) {
    // Comes before the format checks, so that a dangerous file cannot get a harmless icon.
    if (attachmentRisk(filename) == AttachmentRisk::dangerous) return Icon::Security;
    const QString ext = extension->toLower();
    if (ext == u"pdf") return Icon::PictureAsPdf;
    if (ext == u"ics") return Icon::Event;
    if (ext == u"eml") return Icon::Mail;
    const QString viewer = viewerMimeType(filename);
    if (viewer.startsWith(u"image/"_s)) return Icon::Image;
    if (viewer.startsWith(u"video/"_s)) return Icon::Movie;
    if (viewer.startsWith(u"audio/"_s)) return Icon::MusicNote;
    static const QStringList archives = {u"zip"_s, u"gz"_s, u"tgz"_s, u"7z"_s,
                                         u"rar"_s, u"tar"_s, u"bz2"_s, u"xz"_s};
    static const QStringList tables = {u"xlsx"_s, u"xls"_s, u"csv"_s, u"tsv"_s, u"ods"_s};
    static const QStringList slides = {u"pptx"_s, u"ppt"_s, u"odp"_s, u"key"_s};
    static const QStringList documents = {u"doc"_s, u"docx"_s, u"odt"_s, u"txt"_s, u"text"_s,
                                          u"log"_s, u"md"_s,   u"rtf"_s, u"vcf"_s};
    if (archives.contains(ext)) return Icon::FolderZip;
    if (tables.contains(ext)) return Icon::TableChart;
    if (slides.contains(ext)) return Icon::Slideshow;
    if (documents.contains(ext)) return Icon::Description;
    return Icon::InsertDriveFile;
  }
  // Media types ignore case, so "Image/PNG" has to match too.
  const QString type = mimeType.toLower();
  if (type == u"application/pdf") return Icon::PictureAsPdf;
  if (type.startsWith(u"image/"_s)) return Icon::Image;
  if (type.startsWith(u"video/"_s)) return Icon::Movie;
  if (type.startsWith(u"audio/"_s)) return Icon::MusicNote;
  if (type == u"text/calendar") return Icon::Event;
  if (type == u"message/rfc822") return Icon::Mail;
  // Stays below the text/calendar test, since this prefix would match that type as well.
  if (type.startsWith(u"text/"_s)) return Icon::Description;
  return Icon::InsertDriveFile;
}

}  // namespace qp
