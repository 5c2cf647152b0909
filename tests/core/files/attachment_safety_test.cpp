#include "core/files/attachment_safety.h"

#include "../../platform/os/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

struct RiskCase {
  QString name;
  AttachmentRisk risk;
  QString viewerType;
};

TEST(AttachmentRisk, ByExtensionDangerousFirstThenViewable) {
  const QString generic = u"application/octet-stream"_s;
  const RiskCase cases[] = {
      {u"report.pdf"_s, AttachmentRisk::viewable, u"application/pdf"_s},
      {u"REPORT.PDF"_s, AttachmentRisk::viewable, u"application/pdf"_s},
      {u"photo.JPE"_s, AttachmentRisk::viewable, u"image/jpeg"_s},
      {u"notes.txt"_s, AttachmentRisk::viewable, u"text/plain"_s},
      {u"clip.3gp"_s, AttachmentRisk::viewable, u"video/3gpp"_s},
      {u"sheet.xlsx"_s,
       AttachmentRisk::viewable,
       u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s},
      // The last extension counts: a document name in front does not make a program safe.
      {u"invoice.pdf.exe"_s, AttachmentRisk::dangerous, generic},
      {u"Setup.EXE"_s, AttachmentRisk::dangerous, generic},
      {u"page.html"_s, AttachmentRisk::dangerous, generic},
      {u"image.svg"_s, AttachmentRisk::dangerous, generic},
      {u"macro.docm"_s, AttachmentRisk::dangerous, generic},
      {u"shortcut.appref-ms"_s, AttachmentRisk::dangerous, generic},
      {u"tool.AppImage"_s, AttachmentRisk::dangerous, generic},
      // Windows runs code or connects out when it opens these, in any case and after a
      // harmless first extension.
      {u"Notes.one"_s, AttachmentRisk::dangerous, generic},
      {u"notebook.ONEPKG"_s, AttachmentRisk::dangerous, generic},
      {u"office.pdf.rdp"_s, AttachmentRisk::dangerous, generic},
      {u"prices.xlsx.iqy"_s, AttachmentRisk::dangerous, generic},
      {u"table.Slk"_s, AttachmentRisk::dangerous, generic},
      {u"dark.theme"_s, AttachmentRisk::dangerous, generic},
      {u"photos.jpg.themepack"_s, AttachmentRisk::dangerous, generic},
      {u"try.WSB"_s, AttachmentRisk::dangerous, generic},
      {u"orders.accde"_s, AttachmentRisk::dangerous, generic},
      {u"orders.doc.mde"_s, AttachmentRisk::dangerous, generic},
      {u"setup.msh1"_s, AttachmentRisk::dangerous, generic},
      {u"setup.MSH2"_s, AttachmentRisk::dangerous, generic},
      {u"inbox.xnk"_s, AttachmentRisk::dangerous, generic},
      {u"Documents.txt.library-ms"_s, AttachmentRisk::dangerous, generic},
      {u"found.SEARCH-MS"_s, AttachmentRisk::dangerous, generic},
      {u"settings.settingcontent-ms"_s, AttachmentRisk::dangerous, generic},
      {u"app.pdf.Appref-MS"_s, AttachmentRisk::dangerous, generic},
      {u"fix.diagcab"_s, AttachmentRisk::dangerous, generic},
      {u"addin.XLL"_s, AttachmentRisk::dangerous, generic},
      {u"slides.ppam"_s, AttachmentRisk::dangerous, generic},
      {u"book.xlsx.xlam"_s, AttachmentRisk::dangerous, generic},
      // Windows drops trailing dots and blanks: "run.exe. ." is saved as run.exe.
      {u"run.exe. ."_s, AttachmentRisk::dangerous, generic},
      {u"archive.zip"_s, AttachmentRisk::unknown, generic},
      {u"README"_s, AttachmentRisk::unknown, generic},
      {u".bashrc"_s, AttachmentRisk::unknown, generic},
      {u"ends-with-dot."_s, AttachmentRisk::unknown, generic},
      // The right-to-left override shows "photo<RLO>gpj.exe" as "photoexe.jpg".
      {u"photo\u202egpj.exe"_s, AttachmentRisk::dangerous, generic},
      {u"report.p\u200bdf"_s, AttachmentRisk::viewable, u"application/pdf"_s},
      // Every default-ignorable character goes, not only the listed ones: a tag character or
      // a musical format mark inside the extension hides nothing.
      {u"invoice.ex\U000E0020e"_s, AttachmentRisk::dangerous, generic},
      {u"invoice.pdf\U0001D173.b\U0001D17Aat"_s, AttachmentRisk::dangerous, generic},
      {u"scan.p\U000E0101df\u2065"_s, AttachmentRisk::viewable, u"application/pdf"_s},
  };
  for (const RiskCase& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(attachmentRisk(c.name), c.risk);
    EXPECT_EQ(viewerMimeType(c.name), c.viewerType);
  }
}

TEST(AttachmentRisk, ExtensionIsTheLowerCaseRestAfterTheLastDotOfTheSafeName) {
  const std::pair<QString, std::optional<QString>> cases[] = {
      {u"a.TAR.GZ"_s, u"gz"_s},
      {u".hidden"_s, std::nullopt},
      {u"..hidden.TXT"_s, u"txt"_s},  // leading dots go first
      {u"name."_s, std::nullopt},
      {u"none"_s, std::nullopt},
      {u"\u200b\u202e"_s, std::nullopt},  // "attachment"
  };
  for (const auto& [name, extension] : cases) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(fileExtension(name), extension);
  }
}

TEST(DisplayFilename, DropsInvisiblesTurnsControlsIntoBlanksAndCollapsesThem) {
  const std::pair<QString, QString> cases[] = {
      {u"  quarterly   report .pdf "_s, u"quarterly report .pdf"_s},
      {u"line\nbreak\ttab.txt"_s, u"line break tab.txt"_s},
      {u"c1\u0085control.txt"_s, u"c1 control.txt"_s},
      {u"zero\u200bwidth\u2060joiner\ufeff.txt"_s, u"zerowidthjoiner.txt"_s},
      {u"variation\ufe0f\u180b.png"_s, u"variation.png"_s},
      {u"tagged\U000E0001\U000E0041\U000E007F.png"_s, u"tagged.png"_s},
      {u"emoji\U0001F600\U0001D172.png"_s, u"emoji\U0001F600\U0001D172.png"_s},
      {u"\u200b\u200c\u202e\u2066"_s, u"attachment"_s},
      {u"   "_s, u"attachment"_s},
      {u"a:b.txt"_s, u"a:b.txt"_s},  // only saving replaces what Windows refuses
  };
  for (const auto& [name, shown] : cases) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(displayFilename(name), shown);
  }
}

TEST(SanitizeFilename, GivesNamesWindowsSavesAsTheyRead) {
  const QString longStem(200 - 4, u'x');
  const QString longPdf = longStem + u".pdf"_s;
  const QString longTail = QString(175, u'y') + u'.' + QString(24, u'z');
  const std::pair<QString, QString> cases[] = {
      {u"a:b*c?d.txt"_s, u"a_b_c_d.txt"_s},
      {u"x/y\\z\"q\"<>|.doc"_s, u"x_y_z_q____.doc"_s},
      {u" ..name.txt.. "_s, u"name.txt"_s},
      {u". . ."_s, u"attachment"_s},
      {u"CON.txt"_s, u"_CON.txt"_s},
      {u"con"_s, u"_con"_s},
      {u"nul.tar.gz"_s, u"_nul.tar.gz"_s},
      {u"COM\u00b9"_s, u"_COM\u00b9"_s},
      {u"lpt9.log"_s, u"_lpt9.log"_s},
      {u"conout$.txt"_s, u"_conout$.txt"_s},
      {u"console.txt"_s, u"console.txt"_s},
      {u"com10.txt"_s, u"com10.txt"_s},
      {u"CON:.txt"_s, u"CON_.txt"_s},
      // Windows ignores blanks before the extension when it looks for a device.
      {u"PRN .pdf"_s, u"_PRN .pdf"_s},
      {u"aux \t .tar.gz"_s, u"_aux .tar.gz"_s},
      {u"Com7  .txt"_s, u"_Com7 .txt"_s},
      {u"nul .."_s, u"_nul"_s},
      {u"prn x.pdf"_s, u"prn x.pdf"_s},
      {longPdf, QString(116, u'x') + u".pdf"_s},
      // An extension part of more than 20 code units is not kept.
      {longTail, longTail.left(120)},
      {QString(119, u'a') + u" .pdf"_s, QString(116, u'a') + u".pdf"_s},
      // Blanks where the cut falls are dropped before the extension.
      {QString(115, u'a') + u" bbbb.pdf"_s, QString(115, u'a') + u".pdf"_s},
      {u"\u200b\u200d"_s, u"attachment"_s},
  };
  for (const auto& [name, saved] : cases) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(sanitizeFilename(name), saved);
  }
}

// The cut falls between whole characters, and where names are counted in bytes (Linux) also
// at 255 bytes of UTF-8.
TEST(SanitizeFilename, CutsLongNamesAtWholeCharactersToWhatTheFileSystemTakes) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two code units
  // The 116th and 117th code units are one emoji: it goes whole.
  EXPECT_EQ(sanitizeFilename(QString(115, u'a') + emoji + u"bbb.pdf"_s),
            QString(115, u'a') + u".pdf"_s);
  EXPECT_EQ(sanitizeFilename(QString(114, u'a') + emoji + u"bbb.pdf"_s),
            QString(114, u'a') + emoji + u".pdf"_s);
#ifndef Q_OS_WIN
  // 116 characters of three bytes would be 352 bytes: 83 and ".txt" are 253.
  const QString cjk = sanitizeFilename(QString(300, QChar(0x6587)) + u".txt"_s);
  EXPECT_EQ(cjk, QString(83, QChar(0x6587)) + u".txt"_s);
  EXPECT_EQ(sanitizeFilename(emoji.repeated(100) + u".txt"_s), emoji.repeated(58) + u".txt"_s);
#endif
}

}  // namespace
}  // namespace qp
