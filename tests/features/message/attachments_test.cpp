// The attachment list and cards: what is listed, how each kind of file is offered, the dialogs
// that ask first, and one operation at a time per attachment.

#include "core/files/mail_platform.h"
#include "features/message/attachments.h"
#include "helpers/screenshot.h"
#include "message_fixture.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_label.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Leaving out cid gives an attachment without a content id, which is not the same as one with an
// empty id: listedAttachments decides by whether an inline file has one.
Attachment file(const QString& id, const QString& name, const QString& type, qint64 size,
                bool isInline = false, std::optional<QString> cid = std::nullopt) {
  return Attachment{.id = id, .filename = name, .mimeType = type, .size = size,
                    .inline_ = isInline, .contentId = std::move(cid)};
}

// One list for the three ways a file is offered: a1 and a2 can be opened, a3 and a4 may do harm,
// and a5 is of an unknown kind. The tests pick their cards by these ids.
const QList<Attachment> kFive = {
    file(u"a1"_s, u"Report.pdf"_s, u"application/pdf"_s, 120'000),
    file(u"a2"_s, u"photo.jpg"_s, u"image/jpeg"_s, 2'400'000),
    file(u"a3"_s, u"setup.exe"_s, u"application/octet-stream"_s, 5'000'000),
    file(u"a4"_s, u"budget.docm"_s, u"application/vnd.ms-word.document.macroEnabled.12"_s, 48'000),
    file(u"a5"_s, u"data.xyz"_s, u"application/octet-stream"_s, 900),
};

TEST(Attachments, ListsFilesButNotTheBodysOwnImages) {
  // The logo is inline and has a content id by which the body shows it, so it is left out. The
  // pasted image is inline too, but has no id for the body to refer to, so it would be lost if it
  // were not listed.
  const QList<Attachment> all = {file(u"i1"_s, u"logo.png"_s, u"image/png"_s, 10, true, u"logo@x"_s),
                                 file(u"i2"_s, u"pasted.png"_s, u"image/png"_s, 1000, true),
                                 file(u"f1"_s, u"a.txt"_s, u"text/plain"_s, 2000)};
  const QList<Attachment> listed = listedAttachments(all);
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].id, u"i2"_s);
  // The header sums the listed files alone: 1000 + 2000 = 3000, without the logo's 10 bytes.
  EXPECT_EQ(attachmentsHeader(listed), u"2 attachments · "_s + formatBytes(3000));
  EXPECT_EQ(attachmentsHeader({all[2]}), u"1 attachment · "_s + formatBytes(2000));
  EXPECT_TRUE(listedAttachments({all[0]}).isEmpty());
}

TEST(Attachments, IconsGoByExtensionThenByType) {
  using ui::Icon;
  // A known extension wins over the type, so run.exe gets the shield although it claims to be
  // plain text. The type decides for names without an extension, and its case does not matter:
  // "Application/PDF" is a PDF. When neither is known, as for thing.xyz, the general file icon is
  // left.
  const std::tuple<QString, QString, Icon> cases[] = {
      {u"application/octet-stream"_s, u"a.pdf"_s, Icon::PictureAsPdf},
      {u"text/plain"_s, u"run.exe"_s, Icon::Security},
      {u"application/zip"_s, u"x.tar"_s, Icon::FolderZip},
      {u"text/plain"_s, u"sheet.csv"_s, Icon::TableChart},
      {u"application/octet-stream"_s, u"talk.pptx"_s, Icon::Slideshow},
      {u"application/octet-stream"_s, u"notes.md"_s, Icon::Description},
      {u"image/png"_s, u"pic.png"_s, Icon::Image},
      {u"application/octet-stream"_s, u"thing.xyz"_s, Icon::InsertDriveFile},
      {u"Application/PDF"_s, u"noext"_s, Icon::PictureAsPdf},
      {u"text/calendar"_s, u"invite"_s, Icon::Event},
      {u"message/rfc822"_s, u"fwd"_s, Icon::Mail},
      {u"text/html"_s, u"page"_s, Icon::Description},
      {u"audio/ogg"_s, u"voice"_s, Icon::MusicNote},
  };
  for (const auto& [type, name, icon] : cases) {
    EXPECT_EQ(fileTypeIcon(type, name), icon) << name.toStdString();
  }
}

class AttachmentCards : public MessageFixture {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    start(1);
    for (const Attachment& a : kFive) {
      // The fake server keeps files under the message id and the attachment id, the same pair that
      // the download path names. Without these entries a tap would have nothing to fetch.
      server.store().files.insert(u"m000/"_s + a.id, {"bytes", a.mimeType.toUtf8(), {}});
    }
    list = new AttachmentList(scope(), u"m000"_s, kFive, window.get());
    // Wide enough for two cards in a row; the width test changes this itself.
    list->resize(560, 300);
    list->show();
  }
  // Null for an id that is not listed; the tests use the result unchecked, so they must pass one
  // from kFive.
  AttachmentCard* card(const QString& id) {
    for (AttachmentCard* c : list->cards())
      if (c->attachment().id == id) return c;
    return nullptr;
  }
  // Dialogs mix two label classes, so both are searched. The separator keeps a searched phrase
  // from matching across two labels, and without an overlay the text is empty.
  QString overlayTitleAndText() {
    QStringList texts;
    if (QWidget* top = topOverlay())
      for (auto* label : top->findChildren<QLabel*>()) texts << label->text();
    if (QWidget* top = topOverlay())
      for (auto* label : top->findChildren<ui::TextLabel*>()) texts << label->text();
    return texts.join(u" | ");
  }
  // The dialog appears some time after the click, so this polls until it is visible. When the wait
  // runs out it returns what the last look found, which is null if there was no dialog.
  QFileDialog* saveDialog() {
    QFileDialog* dialog = nullptr;
    spinUntil([&] {
      dialog = window->findChild<QFileDialog*>();
      return dialog && dialog->isVisible();
    });
    return dialog;
  }
  AttachmentList* list = nullptr;
};

TEST_F(AttachmentCards, DetailsSayWhatEachFileIs) {
  // The kind is the extension in capitals, followed by the size; a warning or a hint is added just
  // for files that are not simply opened.
  EXPECT_EQ(card(u"a1"_s)->details(), u"PDF · "_s + formatBytes(120'000));
  EXPECT_EQ(card(u"a3"_s)->details(), u"EXE · "_s + formatBytes(5'000'000) + u" · may harm your device"_s);
  EXPECT_TRUE(card(u"a4"_s)->details().endsWith(u" · may harm your device"_s));
  EXPECT_EQ(card(u"a5"_s)->details(), u"XYZ · "_s + formatBytes(900) + u" · save to open"_s);
  EXPECT_EQ(card(u"a2"_s)->saveButton()->toolTip(), ui::plainToolTip(u"Save photo.jpg"_s));
  writeScreenshot(window.get(), u"attachment-cards"_s);
}

TEST_F(AttachmentCards, ViewableFilesOpenAtOnce) {
  QTest::mouseClick(card(u"a1"_s), Qt::LeftButton, {}, QPoint(100, 20));
  ASSERT_TRUE(spinUntil([&] { return opener->opened.size() == 1; }));
  EXPECT_TRUE(opener->opened[0].endsWith(u"Report.pdf"_s));
  // The opener is called before the card is necessarily idle again, so the end of the operation is
  // waited for separately.
  ASSERT_TRUE(spinUntil([&] { return !list->isBusy(u"a1"_s); }));
  EXPECT_EQ(topOverlay(), nullptr);
}

// Goes through three files in one window, so each round must leave neither a dialog nor a busy
// card behind.
TEST_F(AttachmentCards, DangerousAndUnknownFilesAskBeforeATapAndOnlyEverSave) {
  struct Case {
    QString id, title, says;
  };
  for (const Case& c : {Case{u"a3"_s, u"This file could harm your device"_s, u"(.exe)"_s},
                        Case{u"a4"_s, u"This file could harm your device"_s, u"(.docm)"_s},
                        Case{u"a5"_s, u"Quillpost can\u2019t open this file"_s,
                             u"Save this file to open it yourself"_s}}) {
    QTest::mouseClick(card(c.id), Qt::LeftButton, {}, QPoint(100, 20));
    ASSERT_TRUE(spinUntil([&] { return topOverlay() != nullptr; }));
    const QString texts = overlayTitleAndText();
    EXPECT_TRUE(texts.contains(c.title)) << texts.toStdString();
    EXPECT_TRUE(texts.contains(c.says)) << texts.toStdString();
    // A dangerous file's shield is drawn in the error colour.
    auto* icon = topOverlay()->findChild<ui::IconView*>(u"qpDialogIcon"_s);
    ASSERT_NE(icon, nullptr);
    // Taken from the expected title, so the colour is checked against the same split: error for a3
    // and a4, secondary for a5.
    const bool dangerous = c.title.startsWith(u"This file could harm"_s);
    EXPECT_EQ(icon->color(), dangerous ? ui::activeTheme().colors.error
                                       : ui::activeTheme().colors.secondary);
    pressInOverlay(u"Save as…"_s);
    QFileDialog* dialog = saveDialog();
    ASSERT_NE(dialog, nullptr) << c.id.toStdString();
    dialog->reject();  // a cancelled save says nothing
    // Waits for the dialog to be gone as well, or the next round's saveDialog would find this one.
    ASSERT_TRUE(spinUntil([&] { return !list->isBusy(c.id) && !window->findChild<QFileDialog*>(); }));
  }
  // Checked after all three rounds: neither the tap nor the dialog may hand such a file to the
  // opener.
  EXPECT_TRUE(opener->opened.isEmpty());
  EXPECT_EQ(snackText(), QString());
}

TEST_F(AttachmentCards, CancelEndsTheRequestAndTheUnknownSaveButtonDoesNotAsk) {
  // For a dangerous file the save button asks too, not only a tap on the card. Cancelling must
  // free the attachment again, or it could not be tried a second time.
  QTest::mouseClick(card(u"a3"_s)->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return topOverlay() != nullptr; }));
  pressInOverlay(u"Cancel"_s);
  ASSERT_TRUE(spinUntil([&] { return topOverlay() == nullptr; }));
  EXPECT_FALSE(list->isBusy(u"a3"_s));

  // For an unknown file the save button already says what will happen, so the file dialog comes
  // without a question before it.
  QTest::mouseClick(card(u"a5"_s)->saveButton(), Qt::LeftButton);
  QFileDialog* dialog = saveDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(topOverlay(), nullptr);
  dialog->reject();
}

TEST_F(AttachmentCards, ASecondTapWhileDownloadingDoesNothingAndFailuresSayWhy) {
  // Holding the answer keeps the download under way for as long as the test needs, without relying
  // on timing.
  auto held = server.hold("GET", u"/messages/m000/attachments/a1"_s);
  QTest::mouseClick(card(u"a1"_s), Qt::LeftButton, {}, QPoint(100, 20));
  ASSERT_TRUE(spinUntil([&] { return held->held() == 1; }));
  EXPECT_TRUE(card(u"a1"_s)->isBusy());
  // Both ways to start an operation are tried on the busy card, since the limit is one per
  // attachment and not one per button.
  QTest::mouseClick(card(u"a1"_s), Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseClick(card(u"a1"_s)->saveButton(), Qt::LeftButton);
  // Gives a second request the chance to start; without it the count of 1 could be right merely
  // because nothing had run yet.
  QApplication::processEvents();
  EXPECT_EQ(held->held(), 1);
  held->release();
  ASSERT_TRUE(spinUntil([&] { return !list->isBusy(u"a1"_s); }));
  EXPECT_EQ(opener->opened.size(), 1);

  // Scripted for a2 alone; a1 has finished by now, so the snack can come from no other download.
  server.script("GET", u"/messages/m000/attachments/a2"_s,
                FakeAnswer::error(500, u"internal"_s, u"Down"_s));
  QTest::mouseClick(card(u"a2"_s), Qt::LeftButton, {}, QPoint(100, 20));
  ASSERT_TRUE(spinUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_TRUE(snackText().startsWith(u"Could not download photo.jpg. "_s)) << snackText().toStdString();
  ASSERT_TRUE(spinUntil([&] { return !list->isBusy(u"a2"_s); }));
  // Still the one file from before: a failed download is not opened.
  EXPECT_EQ(opener->opened.size(), 1);
}

TEST_F(AttachmentCards, CardsTakeTheFullWidthWhenNarrow) {
  // At 400 px two cards of 248 would need 496, so there is one column and a card takes the whole
  // width. At 560 px two fit and a third, needing 744, does not: a1 and a2 share a row, and a3
  // starts the next.
  list->resize(400, 600);
  EXPECT_EQ(card(u"a1"_s)->width(), 400);
  list->resize(560, 600);
  EXPECT_EQ(card(u"a1"_s)->width(), 248);
  EXPECT_EQ(card(u"a2"_s)->y(), card(u"a1"_s)->y());
  EXPECT_GT(card(u"a3"_s)->y(), card(u"a1"_s)->y());
}

}  // namespace
}  // namespace qp::test
