#include "core/files/attachment_safety.h"

#include "core/storage/safe_filename.h"
#include "platform/os/unicode_properties.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr qsizetype kMaxLength = 120;

// Programs, scripts, shortcuts, installers, disk images, macro documents and pages with script,
// for Windows and for the other desktops a file may travel on to.
const QSet<QString>& dangerousExtensions() {
  static const QSet<QString> set{
      u"exe"_s, u"com"_s, u"scr"_s, u"pif"_s, u"cpl"_s, u"msi"_s, u"msp"_s, u"mst"_s,
      u"msix"_s, u"msixbundle"_s, u"appx"_s, u"appxbundle"_s, u"appinstaller"_s,
      u"appref-ms"_s, u"application"_s, u"gadget"_s, u"msc"_s, u"bat"_s, u"cmd"_s, u"ps1"_s,
      u"ps1xml"_s, u"ps2"_s, u"ps2xml"_s, u"psc1"_s, u"psc2"_s, u"psd1"_s, u"psm1"_s, u"vb"_s,
      u"vbs"_s, u"vbe"_s, u"js"_s, u"jse"_s, u"ws"_s, u"wsf"_s, u"wsc"_s, u"wsh"_s, u"hta"_s,
      u"sct"_s, u"shb"_s, u"shs"_s, u"scf"_s, u"lnk"_s, u"url"_s, u"website"_s, u"inf"_s,
      u"ins"_s, u"isp"_s, u"reg"_s, u"chm"_s, u"hlp"_s, u"xbap"_s, u"xll"_s, u"xla"_s,
      u"xlam"_s, u"ppam"_s, u"settingcontent-ms"_s, u"library-ms"_s, u"search-ms"_s,
      u"searchconnector-ms"_s, u"diagcab"_s, u"mof"_s, u"cab"_s, u"iso"_s, u"img"_s, u"vhd"_s,
      u"vhdx"_s, u"udl"_s, u"jnlp"_s, u"jar"_s, u"class"_s, u"dll"_s, u"sys"_s, u"drv"_s,
      u"ocx"_s, u"docm"_s, u"dotm"_s, u"xlsm"_s, u"xltm"_s, u"xlsb"_s, u"pptm"_s, u"potm"_s,
      u"ppsm"_s, u"sldm"_s, u"htm"_s, u"html"_s, u"xhtml"_s, u"shtml"_s, u"mht"_s, u"mhtml"_s,
      u"svg"_s, u"svgz"_s, u"xml"_s, u"xsl"_s, u"app"_s, u"command"_s, u"tool"_s,
      u"terminal"_s, u"pkg"_s, u"mpkg"_s, u"dmg"_s, u"workflow"_s, u"action"_s, u"scpt"_s,
      u"scptd"_s, u"applescript"_s, u"osax"_s, u"prefpane"_s, u"kext"_s, u"webloc"_s,
      u"inetloc"_s, u"fileloc"_s, u"dylib"_s, u"desktop"_s, u"sh"_s, u"bash"_s, u"zsh"_s,
      u"csh"_s, u"ksh"_s, u"fish"_s, u"run"_s, u"bin"_s, u"out"_s, u"elf"_s, u"so"_s,
      u"appimage"_s, u"deb"_s, u"rpm"_s, u"snap"_s, u"flatpak"_s, u"flatpakref"_s,
      u"flatpakrepo"_s, u"py"_s, u"pyw"_s, u"pyc"_s, u"pyz"_s, u"pl"_s, u"rb"_s, u"php"_s,
      u"lua"_s, u"tcl"_s, u"apk"_s, u"apks"_s, u"xapk"_s, u"aab"_s, u"ipa"_s,
      // Windows opens these too, and each runs code or connects out: notebooks that launch
      // what they embed, remote desktop and web query files, spreadsheets with live formulas,
      // themes that fetch from shares, sandbox setups that run commands, compiled Access
      // databases, early shell scripts and Exchange shortcuts.
      u"one"_s, u"onepkg"_s, u"rdp"_s, u"iqy"_s, u"slk"_s, u"theme"_s, u"themepack"_s,
      u"wsb"_s, u"accde"_s, u"mde"_s, u"msh1"_s, u"msh2"_s, u"xnk"_s};
  return set;
}

// What the system's viewers show, with the media type they are handed.
const QHash<QString, QString>& viewerTypes() {
  static const QHash<QString, QString> types{
      {u"png"_s, u"image/png"_s},
      {u"jpg"_s, u"image/jpeg"_s},
      {u"jpeg"_s, u"image/jpeg"_s},
      {u"jpe"_s, u"image/jpeg"_s},
      {u"gif"_s, u"image/gif"_s},
      {u"webp"_s, u"image/webp"_s},
      {u"bmp"_s, u"image/bmp"_s},
      {u"heic"_s, u"image/heic"_s},
      {u"heif"_s, u"image/heif"_s},
      {u"avif"_s, u"image/avif"_s},
      {u"tif"_s, u"image/tiff"_s},
      {u"tiff"_s, u"image/tiff"_s},
      {u"pdf"_s, u"application/pdf"_s},
      {u"txt"_s, u"text/plain"_s},
      {u"text"_s, u"text/plain"_s},
      {u"log"_s, u"text/plain"_s},
      {u"md"_s, u"text/markdown"_s},
      {u"csv"_s, u"text/csv"_s},
      {u"tsv"_s, u"text/tab-separated-values"_s},
      {u"ics"_s, u"text/calendar"_s},
      {u"vcf"_s, u"text/vcard"_s},
      {u"rtf"_s, u"application/rtf"_s},
      {u"doc"_s, u"application/msword"_s},
      {u"docx"_s, u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s},
      {u"xls"_s, u"application/vnd.ms-excel"_s},
      {u"xlsx"_s, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s},
      {u"ppt"_s, u"application/vnd.ms-powerpoint"_s},
      {u"pptx"_s,
       u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s},
      {u"odt"_s, u"application/vnd.oasis.opendocument.text"_s},
      {u"ods"_s, u"application/vnd.oasis.opendocument.spreadsheet"_s},
      {u"odp"_s, u"application/vnd.oasis.opendocument.presentation"_s},
      {u"mp3"_s, u"audio/mpeg"_s},
      {u"m4a"_s, u"audio/mp4"_s},
      {u"aac"_s, u"audio/aac"_s},
      {u"wav"_s, u"audio/wav"_s},
      {u"flac"_s, u"audio/flac"_s},
      {u"ogg"_s, u"audio/ogg"_s},
      {u"oga"_s, u"audio/ogg"_s},
      {u"opus"_s, u"audio/opus"_s},
      {u"mp4"_s, u"video/mp4"_s},
      {u"m4v"_s, u"video/x-m4v"_s},
      {u"mov"_s, u"video/quicktime"_s},
      {u"webm"_s, u"video/webm"_s},
      {u"mkv"_s, u"video/x-matroska"_s},
      {u"avi"_s, u"video/x-msvideo"_s},
      {u"mpg"_s, u"video/mpeg"_s},
      {u"mpeg"_s, u"video/mpeg"_s},
      {u"3gp"_s, u"video/3gpp"_s}};
  return types;
}

bool isControl(char16_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool isReserved(QChar c) {
  static const QString reserved = u"/\\:*?\"<>|"_s;
  return reserved.contains(c);
}

bool isDotOrBlank(QChar c) {
  return c == u'.' || c.isSpace();
}

// Windows opens a device for these, alone or before a ".", and ignores blanks before that
// "." ("PRN .pdf"), as the name written for opening does.
bool isDeviceName(const QString& name) {
  static const QRegularExpression device(
      u"^(con|prn|aux|nul|conin\\$|conout\\$|(com|lpt)[0-9\u00b9\u00b2\u00b3])(\\s*\\..*)?$"_s,
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return device.match(name).hasMatch();
}

}  // namespace

bool isInvisibleCharacter(char32_t c) {
  // Beyond the listed ones, all Unicode keeps for drawing as nothing: the tag characters after
  // "bank.example" or the musical format marks inside it would hide in a name or an address.
  if (os::isDefaultIgnorable(c)) return true;
  switch (c) {
    case 0x00AD:
    case 0x034F:
    case 0x061C:
    case 0x115F:
    case 0x1160:
    case 0x17B4:
    case 0x17B5:
    case 0x3164:
    case 0xFEFF:
    case 0xFFA0:
      return true;
    default:
      break;
  }
  return (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFFF9 && c <= 0xFFFB);
}

QString withoutInvisibleCharacters(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    const char32_t point = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
    if (!isInvisibleCharacter(point)) out.append(QStringView(text).sliced(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  return out;
}

QString displayFilename(const QString& filename) {
  QString cleaned = withoutInvisibleCharacters(filename);
  for (QChar& c : cleaned)
    if (isControl(c.unicode())) c = u' ';
  cleaned = cleaned.simplified();
  return cleaned.isEmpty() ? u"attachment"_s : cleaned;
}

QString sanitizeFilename(const QString& filename) {
  QString name = displayFilename(filename);
  for (QChar& c : name)
    if (isReserved(c)) c = u'_';
  qsizetype start = 0;
  while (start < name.size() && isDotOrBlank(name.at(start))) ++start;
  qsizetype end = name.size();
  while (end > start && isDotOrBlank(name.at(end - 1))) --end;
  name = name.sliced(start, end - start);
  if (isDeviceName(name)) name.prepend(u'_');
  // Cut at whole characters, and where names are counted in bytes also to what fits.
  name = shortenFilename(name, kMaxLength, kMaxExtensionPart);
  return name.isEmpty() ? u"attachment"_s : name;
}

std::optional<QString> fileExtension(const QString& filename) {
  const QString name = sanitizeFilename(filename);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0 || dot == name.size() - 1) return std::nullopt;
  return name.sliced(dot + 1).toLower();
}

AttachmentRisk attachmentRisk(const QString& filename) {
  const std::optional<QString> extension = fileExtension(filename);
  if (!extension) return AttachmentRisk::unknown;
  if (dangerousExtensions().contains(*extension)) return AttachmentRisk::dangerous;
  if (viewerTypes().contains(*extension)) return AttachmentRisk::viewable;
  return AttachmentRisk::unknown;
}

QString viewerMimeType(const QString& filename) {
  const std::optional<QString> extension = fileExtension(filename);
  return extension ? viewerTypes().value(*extension, u"application/octet-stream"_s)
                   : u"application/octet-stream"_s;
}

}  // namespace qp
