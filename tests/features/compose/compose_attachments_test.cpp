/*
 * Drives the compose screen's attachments end to end: real temporary files go in through
 * attachFiles(), the fake server receives the uploads, and the chips' texts, the recorded requests
 * and the ids in the sent message are checked. The Attachments fixture makes the files and counts
 * how often they are opened, and the parameterized suites for sizes, failures and forwards build
 * on it. Tests that look at a running upload first put a gate on POST /uploads with server.hold(),
 * then attach, inspect the screen while the answers are held back, and release the gate at the
 * end.
 */
#include "compose_fixture.h"
#include "platform/ui/key_conventions.h"
#include "platform/ui/text_label.h"

#include "core/files/mail_platform.h"
#include "features/compose/compose_attachments.h"
#include "fakeserver/fake_routes.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// 25 * 1024 * 1024 bytes, so the "25 MB" in the chip's text counts in steps of 1024. The cases
// below use it as the largest size accepted and kLimit + 1 as the smallest one refused.
constexpr qint64 kLimit = 26'214'400;

// Signs in during SetUp(), so a test can call open() straight away. The temporary folder lives as
// long as the fixture, which keeps the files readable while uploads still run.
class Attachments : public ComposeFixture {
 protected:
  void SetUp() override {
    ComposeFixture::SetUp();
    ASSERT_TRUE(folder.isValid());
    start();
  }

  // A real file of `size` bytes: the first few carry its name, the rest stays sparse on disk.
  QString makeFile(const QString& name, qint64 size) {
    // The name is cut to `size` bytes before it is written, so a file smaller than its name is not
    // written past its size; resize() then extends the file to exactly `size`. A size of 0 writes
    // nothing and leaves an empty file.
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(name.toUtf8().left(size));
    EXPECT_TRUE(file.resize(size));
    return path;
  }
  // The file as the open dialog gives it, counting how often it is opened.
  PickedFile picked(const QString& name, qint64 size, std::optional<qint64> reported = {},
                    bool sizeKnown = true) {
    // The order of the two overrides matters: sizeKnown = false clears the size first, and a
    // `reported` size is set afterwards and wins. Neither touches the file on disk, so the size
    // the picker claims can differ from what reading the file yields.
    PickedFile file = pickedFileAt(makeFile(name, size));
    if (!sizeKnown) file.size = std::nullopt;
    if (reported) file.size = reported;
    // The original opener is copied before file.open is replaced, because the wrapper has to call
    // it and not itself. The wrapper also holds `this`, so it must not run after the fixture is
    // gone.
    auto inner = file.open;
    file.open = [this, inner] {
      ++opened;
      return inner();
    };
    return file;
  }
  // The texts come in the order of the chips, so tests can compare the whole list and catch a
  // missing, extra or misplaced chip along with a wrong text.
  QStringList statuses(ComposeScreen* screen) const {
    QStringList list;
    for (const ComposeAttachmentChip* chip : screen->attachmentChips())
      list.append(chip->statusText());
    return list;
  }
  // True once nothing is uploading, which includes uploads that failed or were refused. Tests that
  // need success check the chip's text or the server's store as well.
  bool settled(ComposeScreen* screen) const {
    return !screen->uploads()->anyUploading();
  }
  // Returns right after the click, without waiting for the message to go. The text is typed into
  // the fields as they are, so a second call would add to the address and subject already there.
  void addressAndSend(ComposeScreen* screen) {
    type(screen->toField()->input(), u"ann@x.org"_s);
    type(screen->subjectEdit(), u"Files"_s);
    click(screen->sendButton());
  }
  QStringList sentAttachmentIds() const {
    QStringList ids;
    const auto sends = server.requestsTo("POST", u"/outbox"_s);
    // The marker keeps "nothing was sent" apart from "sent without attachments", which gives an
    // empty list. Without it a test expecting no ids would also pass when no message went out.
    if (sends.isEmpty()) return {u"<no send>"_s};
    const Json body = sends.last().json();
    for (const auto& id : body["attachmentIds"])
      ids.append(QString::fromStdString(id.get<std::string>()));
    return ids;
  }
  QStringList uploadedNames() const {
    QStringList names;
    for (const auto& request : server.requestsTo("POST", u"/uploads"_s)) {
      const QByteArray type = request.header("content-type");
      // The 9 is the length of "boundary=", so the whole rest of the header is taken as the
      // boundary. For "multipart/form-data; boundary=abc" that is "abc"; a parameter after the
      // boundary would end up in it.
      const auto parts = parseMultipart(request.body, type.mid(type.indexOf("boundary=") + 9));
      names.append(parts.isEmpty() ? u"<none>"_s : parts[0].filename);
    }
    return names;
  }

  QTemporaryDir folder;
  // Raised by the wrapper that picked() puts around each file's opener, and summed over all files
  // of the test.
  int opened = 0;
};

TEST_F(Attachments, TwoUploadSideBySideWhileAThirdOverTheLimitShowsItAtOnce) {
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  // The gate has to be in place before the files are attached, or an upload could be answered
  // before the test sees it running.
  auto answers = server.hold("POST", u"/uploads"_s);
  QList<double> progress;
  // Follows the first file alone and stops recording once it is no longer uploading. A value equal
  // to the last one is dropped, since the signal also comes for changes to other entries. The
  // screen as context object ends the connection with the screen.
  QObject::connect(screen->uploads(), &ComposeUploads::changed, screen, [&] {
    const auto list = screen->uploads()->attachments();
    if (list.isEmpty() || !list[0].isUploading()) return;
    if (progress.isEmpty() || progress.last() != list[0].progress) progress.append(list[0].progress);
  });

  // Sizes of 3 MiB, 2 GiB and 40,000 bytes: the middle one is over the limit and sits between two
  // that upload. The LL suffix is needed because 2 << 30 does not fit in a 32-bit int.
  screen->attachFiles({picked(u"notes.txt"_s, 3 * 1024 * 1024), picked(u"huge.iso"_s, 2LL << 30),
                       picked(u"plan.pdf"_s, 40'000)});

  // The big one is refused before any file is opened.
  EXPECT_EQ(statuses(screen),
            (QStringList{u"Uploading… 0 %"_s, u"Larger than 25 MB"_s, u"Uploading… 0 %"_s}));
  // attachFiles() has returned but the event loop has not run since, so the accepted files are not
  // open yet either. The count of 2 further down shows that the refused file stays unopened.
  EXPECT_EQ(opened, 0);
  // Two requests held at the same time prove that the uploads run side by side; if the second
  // waited for the first one's answer, this would time out.
  ASSERT_TRUE(spinUntil([&] { return answers->held() == 2; }));
  // All bytes are out at 100 %, yet the entry still counts as uploading, because the server's
  // answer with the upload's id is missing.
  ASSERT_TRUE(spinUntil([&] { return statuses(screen).first() == u"Uploading… 100 %"_s; }));
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(screen->uploads()->anyUploading());
  answers->release();
  ASSERT_TRUE(spinUntil([&] { return settled(screen); }));

  EXPECT_EQ(statuses(screen), (QStringList{formatBytes(3 * 1024 * 1024), u"Larger than 25 MB"_s,
                                           formatBytes(40'000)}));
  QStringList names = uploadedNames();
  names.sort();
  EXPECT_EQ(names, (QStringList{u"notes.txt"_s, u"plan.pdf"_s}));
  // Redraws come at most once per 2 percent, rising to the whole file, which shows however
  // close the redraw before it came: how many bytes each report counts is the socket's affair.
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);
  // The condition i + 1 < size() leaves out the last step, which may be shorter than 2 percent.
  // The 1e-9 absorbs rounding in the subtraction of doubles.
  for (qsizetype i = 1; i + 1 < progress.size(); ++i)
    EXPECT_GE(progress[i] - progress[i - 1], 0.02 - 1e-9) << "step " << i;
  // Here the last step is included: it may be small, but it still has to rise.
  for (qsizetype i = 1; i < progress.size(); ++i)
    EXPECT_GT(progress[i], progress[i - 1]) << "step " << i;

  // A file that cannot be attached keeps the message from going.
  addressAndSend(screen);
  ASSERT_TRUE(spinUntil(
      [&] { return snackText() == u"Remove the attachments that could not be uploaded."_s; }));
  EXPECT_EQ(requestsTo("POST", "/outbox"), 0);
  // Index 1 is huge.iso, as chips keep the order in which the files were attached. Once it is
  // gone, the two uploaded files no longer hold the message back.
  click(screen->attachmentChips()[1]->removeButton());
  ASSERT_EQ(screen->attachmentChips().size(), 2);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return requestsTo("POST", "/outbox") == 1; }));
  // In the order of the list, whichever finished first.
  QHash<QString, QString> idOf;
  // The server chooses the ids, and the order of its store depends on which upload arrived first.
  // Looking ids up by file name lets the check below compare against the order of the list.
  for (const auto& u : server.store().uploads)
    idOf.insert(QString::fromStdString(u["filename"]), QString::fromStdString(u["id"]));
  EXPECT_EQ(sentAttachmentIds(), (QStringList{idOf[u"notes.txt"_s], idOf[u"plan.pdf"_s]}));
}

// `size` is the true size on disk, `sizeKnown` tells whether the picker reports it, and `uploads`
// is the expected outcome.
struct SizeCase {
  const char* name;
  qint64 size;
  bool sizeKnown;
  bool uploads;
};

class SizeLimit : public Attachments, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeLimit, TheLimitIsTwentyFiveMegabytesIncluded) {
  const SizeCase c = GetParam();
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  screen->attachFiles({picked(u"file.bin"_s, c.size, std::nullopt, c.sizeKnown)});
  ASSERT_TRUE(spinUntil([&] { return settled(screen); }));
  // anyUploading() alone would not catch a request that goes out although the file was refused, so
  // the network is allowed to come to rest before requests are counted.
  ASSERT_TRUE(network->settle());

  EXPECT_EQ(requestsTo("POST", "/uploads"), c.uploads ? 1 : 0);
  // value(0) gives an empty string when there is no chip, so a missing chip fails the comparison
  // instead of stopping the program on a bad index.
  EXPECT_EQ(statuses(screen).value(0), c.uploads ? formatBytes(c.size) : u"Larger than 25 MB"_s);
  // Only a file of unknown size is opened to learn it.
  EXPECT_EQ(opened, c.uploads || !c.sizeKnown ? 1 : 0);
  // The size the server stored shows that the whole file arrived, which matters at the limit
  // itself: all 26,214,400 bytes must get through.
  if (c.uploads) {
    EXPECT_EQ(server.store().uploads.at(0)["size"].get<qint64>(), c.size);
  }
}

// The pairs around the limit pin the comparison: kLimit goes through and kLimit + 1 does not. With
// an unknown size, the file over the limit is opened once and still makes no request, and the
// small one is opened once for both learning the size and uploading. The names end up in the test
// names, where GoogleTest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeLimit,
    ::testing::Values(SizeCase{"exactly_the_limit", kLimit, true, true},
                      SizeCase{"one_byte_more", kLimit + 1, true, false},
                      SizeCase{"unknown_size_over_the_limit", kLimit + 1, false, false},
                      SizeCase{"unknown_size_small", 5000, false, true},
                      SizeCase{"empty", 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With 0 of 0 bytes there is no fraction to compute, so the expected text is fixed here: 0 % for
// as long as the answer is held back, then the size "0 B".
TEST_F(Attachments, AnEmptyFileShowsZeroPercentUntilTheServerAnswers) {
  ComposeScreen* screen = open();
  auto answer = server.hold("POST", u"/uploads"_s);
  screen->attachFiles({picked(u"empty.txt"_s, 0)});
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  // Lets updates that are already queued reach the chip, so that a late jump to another percentage
  // would be seen by the next check.
  QCoreApplication::processEvents();
  EXPECT_EQ(statuses(screen), QStringList{u"Uploading… 0 %"_s});
  answer->release();
  ASSERT_TRUE(spinUntil([&] { return settled(screen); }));
  EXPECT_EQ(statuses(screen), QStringList{u"0 B"_s});
}

// A removed entry only leaves the list: its upload goes on into the cache, and the message
// carries none of it.
TEST_F(Attachments, RemovingAnEntryLeavesItsUploadToTheCacheAlone) {
  ComposeScreen* screen = open();
  // Removed before its first turn.
  screen->attachFiles({picked(u"early.txt"_s, 1000)});
  // The event loop has not run since attachFiles(), so the entry goes before its upload has begun.
  // The upload is still expected to reach the server.
  click(screen->attachmentChips()[0]->removeButton());
  // Removed while the server has it but has not answered.
  auto answer = server.hold("POST", u"/uploads"_s);
  screen->attachFiles({picked(u"late.txt"_s, 1000)});
  // Two requests are held although one chip is left: early.txt is uploaded too, after its removal.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 2; }));
  EXPECT_EQ(screen->attachmentChips()[0]->removeButton()->toolTip(),
            ui::plainToolTip(u"Remove late.txt"_s));
  click(screen->attachmentChips()[0]->removeButton());
  answer->release();
  ASSERT_TRUE(network->settle());

  QStringList names = uploadedNames();
  names.sort();  // side by side: either may arrive first
  EXPECT_EQ(names, (QStringList{u"early.txt"_s, u"late.txt"_s}));
  EXPECT_TRUE(screen->attachmentChips().isEmpty());
  // The cache is filled from the answers, so it may lag behind the network coming to rest. Both
  // uploads must be in it before the message is sent, or the empty id list below would prove
  // little.
  ASSERT_TRUE(spinUntil([&] { return scope().notifier(uploadCacheProvider)->state().size() == 2; }));
  addressAndSend(screen);
  ASSERT_TRUE(spinUntil([&] { return requestsTo("POST", "/outbox") == 1; }));
  EXPECT_EQ(sentAttachmentIds(), QStringList());
}

// The chip shows the icon the message's attachment cards show for the same file.
TEST_F(Attachments, AChipShowsTheFilesOwnIcon) {
  struct Case {
    QString name;
    ui::Icon icon;
  };
  // One name for each icon expected here, with README standing for a file without an extension,
  // which falls back to the general file icon.
  const Case cases[] = {{u"setup.exe"_s, ui::Icon::Security},
                        {u"notes.docx"_s, ui::Icon::Description},
                        {u"budget.xlsx"_s, ui::Icon::TableChart},
                        {u"photos.zip"_s, ui::Icon::FolderZip},
                        {u"invite.ics"_s, ui::Icon::Event},
                        {u"scan.pdf"_s, ui::Icon::PictureAsPdf},
                        {u"README"_s, ui::Icon::InsertDriveFile}};
  setDark(false);  // pictured as the user sees it, as the file's other pictures are
  ComposeScreen* screen = open();
  QList<PickedFile> files;
  for (const Case& c : cases) files.append(picked(c.name, 100));
  screen->attachFiles(files);
  ASSERT_TRUE(spinUntil([&] { return settled(screen); }));
  const auto chips = screen->attachmentChips();
  // Stops the test on a wrong count, because the loop below uses the chip's index to read `cases`.
  ASSERT_EQ(chips.size(), qsizetype(std::size(cases)));
  for (qsizetype i = 0; i < chips.size(); ++i) {
    SCOPED_TRACE(cases[i].name.toStdString());
    EXPECT_EQ(chips[i]->findChild<ui::IconView*>()->icon(), cases[i].icon);
  }
  QAbstractButton* send = screen->sendButton();
  // Samples one pixel at half the width and 3 pixels below the top edge, expected to show the
  // button's fill in the theme's primary colour. The coordinates are those of the grabbed image.
  EXPECT_EQ(send->grab().toImage().pixelColor(send->width() / 2, 3),
            ui::activeTheme().colors.primary);
  shoot(u"compose-attachment-icons"_s);
}

// The picker that cannot open says so and attaches nothing.
class PickerFailure : public ComposeFixture {
 protected:
  void SetUp() override {
    ComposeFixture::SetUp();
    // The override goes into the list before start(), which is where the scope is first used. The
    // base SetUp() has already added its own override for the routes, so this one is appended and
    // does not replace the list.
    extraOverrides.push_back(mailPlatformProvider.overrideWith(
        [](state::Ref&) -> std::shared_ptr<const MailPlatform> {
          throw std::runtime_error("no downloads folder");
        }));
    start();
  }
};

TEST_F(PickerFailure, TheNoticeSaysThePickerCouldNotOpen) {
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  click(screen->attachButton());
  ASSERT_TRUE(spinUntil([&] { return !snackText().isEmpty(); }));
  // The notice carries a general sentence and not the exception's own "no downloads folder", which
  // is no text for the user.
  EXPECT_EQ(snackText(), u"Could not open the file picker. Something went wrong."_s);
  EXPECT_TRUE(screen->attachmentChips().isEmpty());
  EXPECT_TRUE(server.requestsTo("POST", u"/uploads"_s).isEmpty());
}

// `why` is the exact text expected on the chip. It is the server's own message when the server
// refuses, and the client's text about the limit otherwise.
struct FailureCase {
  const char* name;
  qint64 size;
  bool sizeKnown;
  bool serverRefuses;
  const char* why;

  // GoogleTest finds this function when it prints the parameter; without it a failing case would
  // be shown as raw bytes.
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class FailedUpload : public Attachments, public ::testing::WithParamInterface<FailureCase> {};

// A chip that could not be attached says why and offers only its removal: the file is then
// attached again like any other.
TEST_P(FailedUpload, TheChipOffersOnlyItsRemoval) {
  const FailureCase c = GetParam();
  ComposeScreen* screen = open();
  // The scripted answer serves one request. The second upload in this test, smaller.pdf, gets the
  // server's normal answer, which is how the test can go on to send.
  if (c.serverRefuses) {
    server.script("POST", u"/uploads"_s,
                  FakeAnswer::error(507, u"storage_full"_s, u"The server has no room left"_s));
  }
  screen->attachFiles({picked(u"report.pdf"_s, c.size, std::nullopt, c.sizeKnown)});
  ASSERT_TRUE(spinUntil([&] { return screen->uploads()->anyFailed(); }));
  ASSERT_TRUE(network->settle());
  ComposeAttachmentChip* chip = screen->attachmentChips().at(0);
  EXPECT_EQ(chip->statusText(), QString::fromUtf8(c.why));
  QList<QAbstractButton*> offered;
  // isHidden() asks whether the button itself was hidden, whatever the state of its parents, so a
  // button that would appear with the chip is counted as offered.
  for (QAbstractButton* b : chip->findChildren<QAbstractButton*>())
    if (!b->isHidden()) offered.append(b);
  EXPECT_EQ(offered, (QList<QAbstractButton*>{chip->removeButton()}));
  if (c.serverRefuses) shoot(u"compose-attachment-refused"_s);

  // The chip's entry goes with this click, so `chip` must not be used after it; the checks below
  // fetch the chips anew.
  click(chip->removeButton());
  EXPECT_TRUE(screen->attachmentChips().isEmpty());
  screen->attachFiles({picked(u"smaller.pdf"_s, 2000)});
  ASSERT_TRUE(spinUntil([&] { return settled(screen); }));
  EXPECT_EQ(statuses(screen), QStringList{formatBytes(2000)});
  addressAndSend(screen);
  ASSERT_TRUE(spinUntil([&] { return requestsTo("POST", "/outbox") == 1; }));
  // back() is the upload of smaller.pdf, the last one stored. Its id alone in the message shows
  // that the failed file left nothing behind.
  EXPECT_EQ(sentAttachmentIds(),
            QStringList{QString::fromStdString(server.store().uploads.back()["id"])});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedUpload,
    ::testing::Values(
        FailureCase{"refused_by_the_server", 2000, true, true, "The server has no room left"},
        FailureCase{"over_the_limit", kLimit + 1, true, false, "Larger than 25 MB"},
        FailureCase{"read_over_the_limit", kLimit + 1, false, false, "Larger than 25 MB"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chip takes the width of what it shows now: the reason of a failed upload is longer than
// "Uploading… 0 %" and is shown whole, not cut at the width the chip had while uploading.
TEST_F(Attachments, AChipFollowsItsTextWhenItsUploadFails) {
  ComposeScreen* screen = open();
  // The script sets what the server will answer and the gate sets when. Together they keep the
  // chip in its uploading state until release() and then make the upload fail.
  server.script("POST", u"/uploads"_s,
                FakeAnswer::error(507, u"storage_full"_s,
                                  u"No room left on the server"_s));
  auto answer = server.hold("POST", u"/uploads"_s);
  screen->attachFiles({picked(u"a.pdf"_s, 2000)});
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  ASSERT_TRUE(spinUntil([&] { return screen->attachmentChips().size() == 1; }));
  // Lets the layout give the chip its width before that width is recorded for the comparison.
  QCoreApplication::processEvents();
  ComposeAttachmentChip* chip = screen->attachmentChips().at(0);
  const int uploadingWidth = chip->width();
  answer->release();
  ASSERT_TRUE(spinUntil([&] { return screen->uploads()->anyFailed(); }));
  ASSERT_TRUE(network->settle());
  QCoreApplication::processEvents();
  // The widths before and after can be compared only if they belong to one widget. A chip rebuilt
  // on failure would also leave `chip` pointing at a deleted object.
  ASSERT_EQ(screen->attachmentChips().at(0), chip) << "the same chip, changed in place";
  EXPECT_GT(chip->width(), uploadingWidth);
  for (const ui::TextLabel* label : chip->findChildren<ui::TextLabel*>()) {
    if (!label->isVisible()) continue;
    // A label at least as wide as its size hint has room for its whole text. Hidden labels are
    // skipped, since the layout gives them no space.
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
  }
  shoot(u"compose-attachment-failed-after-upload"_s);
}

TEST_F(Attachments, DraftsAndSendsWaitForRunningUploads) {
  ComposeScreen* screen = open();
  auto answer = server.hold("POST", u"/uploads"_s);
  screen->attachFiles({picked(u"slow.bin"_s, 1000)});
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  EXPECT_TRUE(screen->isDirty());  // adding a file is a change

  // The returned task is detached so that it runs on its own; the test watches for the notice
  // instead of awaiting the result.
  screen->saveDraft().detach();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Wait until the attachments are uploaded."_s; }));
  // Both refusals use the same text. Unless the first notice is taken down, the second wait would
  // be satisfied by it and prove nothing about sending.
  messenger->hideCurrentSnack();
  addressAndSend(screen);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Wait until the attachments are uploaded."_s; }));
  EXPECT_EQ(requestsTo("PUT", "/drafts"), 0);
  EXPECT_EQ(requestsTo("POST", "/outbox"), 0);
  // Ends the held request within the test, so that no upload is left open when the fixture is
  // taken down.
  answer->release();
  ASSERT_TRUE(network->settle());
}

TEST_F(Attachments, AForwardCarriesTheOriginalsFilesWithoutADownload) {
  // The original gets two ordinary files, neither inline nor with a content id, so both count as
  // attachments a reader sees.
  Json original = messageAt(
      u"orig"_s, 5,
      {{"accountId", "acc_a"},
       {"subject", "Contracts"},
       {"hasAttachments", true},
       {"attachments",
        Json::array({{{"id", "att_1"}, {"filename", "contract.pdf"}, {"mimeType", "application/pdf"},
                      {"size", 120000}, {"inline", false}, {"contentId", nullptr}},
                     {{"id", "att_2"}, {"filename", "terms.docx"}, {"mimeType", "application/msword"},
                      {"size", 64000}, {"inline", false}, {"contentId", nullptr}}})}});
  server.store().messages.push_back(original);
  ComposeScreen* screen = open(ComposeArgs{.mode = ComposeMode::forward, .messageId = u"orig"_s});
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->subjectEdit()->text(), u"Fwd: Contracts"_s);
  addressAndSend(screen);
  ASSERT_TRUE(spinUntil([&] { return requestsTo("POST", "/outbox") == 1; }));

  const Json sent = server.requestsTo("POST", u"/outbox"_s).last().json();
  // The originals travel as a reference: the message's id plus a flag. The list of upload ids
  // stays empty, and the two zero counts below show that the bytes passed through the client in
  // neither direction.
  EXPECT_EQ(sent["forwardOfId"], "orig");
  EXPECT_EQ(sent["includeOriginalAttachments"], true);
  EXPECT_EQ(sent["attachmentIds"], Json::array());
  EXPECT_EQ(requestsTo("GET", "/messages/:id/attachments/:aid"), 0);
  EXPECT_EQ(requestsTo("POST", "/uploads"), 0);
}

// `include` is the expected state of the switch, checked both in the screen's input and in the
// visibility of the control.
struct ForwardCase {
  const char* name;
  Json attachments;
  bool include;
};

class ForwardedFiles : public Attachments, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(ForwardedFiles, OnlyFilesAReaderSeesTurnTheSwitchOn) {
  const auto c = GetParam();
  server.store().messages.push_back(
      messageAt(u"orig"_s, 5, {{"accountId", "acc_a"}, {"attachments", c.attachments}}));
  ComposeScreen* screen = open(ComposeArgs{.mode = ComposeMode::forward, .messageId = u"orig"_s});
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->input()->includeOriginalAttachments, c.include);
  auto* toggle = screen->findChild<QAbstractButton*>(u"qpIncludeOriginals"_s);
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->isVisible(), c.include);
}

// Builds one image attachment that varies in the two properties that decide the case. Passing
// nullptr as `contentId` becomes a JSON null, which means the part has no content id.
Json part(const char* id, bool isInline, const Json& contentId) {
  return {{"id", id},           {"filename", std::string(id) + ".png"}, {"mimeType", "image/png"},
          {"size", 100},        {"inline", isInline},                   {"contentId", contentId}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardedFiles,
    ::testing::Values(
        ForwardCase{"only_embedded_images", Json::array({part("logo", true, "logo@x")}), false},
        // Inline without a content id is shown nowhere in the body, so it is listed.
        ForwardCase{"inline_without_content_id", Json::array({part("photo", true, nullptr)}),
                    true},
        ForwardCase{"a_plain_file", Json::array({part("scan", false, nullptr)}), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Attachments, AMessageTakenBackShowsItsUploadsFromTheCache) {
  // One upload is in the cache and both are in the server's store, so the screen knows the name
  // and size of upl_known and has just an id for upl_lost.
  scope().notifier(uploadCacheProvider)
      ->add(Upload{.id = u"upl_known"_s, .filename = u"photo.jpg"_s, .mimeType = u"image/jpeg"_s,
                   .size = 2048});
  server.store().uploads.push_back({{"id", "upl_known"}});
  server.store().uploads.push_back({{"id", "upl_lost"}});
  ComposeInput taken{.accountId = u"acc_b"_s,
                     .to = {Address{.name = std::nullopt, .email = u"ann@x.org"_s}},
                     .subject = u"Photos"_s,
                     .bodyText = u"Here they are."_s,
                     .attachmentIds = {u"upl_known"_s, u"upl_lost"_s}};
  ComposeScreen* screen = open(ComposeArgs{.mode = ComposeMode::newMessage, .prefill = taken});
  ASSERT_NE(screen, nullptr);

  QStringList names;
  for (const ComposeAttachmentChip* chip : screen->attachmentChips())
    names.append(chip->attachment().name);
  EXPECT_EQ(names, (QStringList{u"photo.jpg"_s, u"Attachment"_s}));
  EXPECT_EQ(statuses(screen), (QStringList{u"2 KB"_s, u"0 B"_s}));
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return requestsTo("POST", "/outbox") == 1; }));
  // Both ids go out in their original order, the unknown one included: a missing cache entry must
  // not drop a file from the message.
  EXPECT_EQ(sentAttachmentIds(), (QStringList{u"upl_known"_s, u"upl_lost"_s}));
}

TEST_F(Attachments, ChipsInBothThemes) {
  ComposeScreen* screen = open();
  type(screen->toField()->input(), u"ann@x.org"_s);
  type(screen->subjectEdit(), u"Quarterly figures"_s);
  screen->attachFiles({picked(u"figures-2026.xlsx"_s, 180'000)});
  // The first file has to finish before the gate is set, so that the pictures show an uploaded, an
  // uploading and a refused chip together.
  ASSERT_TRUE(spinUntil([&] { return settled(screen); }));
  auto answer = server.hold("POST", u"/uploads"_s);
  screen->attachFiles({picked(u"a rather long presentation name for the board.pptx"_s, 900'000),
                       picked(u"recording.mov"_s, 2LL << 30)});
  // One request, not two: the 2 GiB recording is refused before any upload.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  for (const bool dark : {false, true}) {
    setDark(dark);
    shoot(dark ? u"compose-attachments-dark"_s : u"compose-attachments-light"_s);
  }
  // The theme, palette and style sheet belong to the whole application and outlive this test, so
  // the light theme is put back for the tests after it.
  setDark(false);
  answer->release();
  ASSERT_TRUE(network->settle());
}

// Tab from the body reaches the attachment's remove button, then the screen's first control:
// no stop in between that shows nothing.
TEST_F(Attachments, TabAfterTheBodyStopsOnlyWhereSomethingIsShown) {
  // As the application has it: Tab leaves a multi-line field.
  ui::KeyConventions::install();
  ComposeScreen* screen = open();
  screen->attachFiles({picked(u"notes.txt"_s, 1200)});
  ASSERT_TRUE(spinUntil([&] { return settled(screen); }));
  // Qt gives keyboard focus to widgets of the active window, so focusWidget() is of use only once
  // the window is active.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  screen->bodyEdit()->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(screen->attachmentChips().size(), 1);

  QStringList stops;
  // The bound of 30 ends the loop if focus never comes back to the body, for example when it is
  // caught between two controls.
  for (int i = 0; i < 30; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    // The first Tab must leave the body. With i > 0 in the condition, focus that stays there is
    // not taken for a finished round but fails the check for the remove button.
    if (i > 0 && now == screen->bodyEdit()) break;
    // The stops are collected for the failure messages, by object name or else by class name, so a
    // failure shows the path that focus took.
    stops.append(now->objectName().isEmpty() ? QString::fromLatin1(now->metaObject()->className())
                                             : now->objectName());
    EXPECT_NE(now, screen) << "stop " << i + 1 << " is the screen itself";
    EXPECT_TRUE(now->isVisible()) << qPrintable(stops.last());
    if (i == 0) {
      EXPECT_EQ(now, screen->attachmentChips()[0]->removeButton());
    } else if (i == 1) {
      EXPECT_EQ(now, screen->closeButton()) << qPrintable(stops.join(u", "));
      shoot(u"compose-tab-after-attachment"_s);
    }
  }
  // Tells a completed round from a loop that ran out of its 30 steps with focus somewhere else.
  EXPECT_EQ(QApplication::focusWidget(), screen->bodyEdit()) << qPrintable(stops.join(u", "));
}

}  // namespace
}  // namespace qp::test
