/*
 * Carries files and links between the client and the system. Saving and picking share one path:
 * makeDialog sets up a window-modal dialog, chosenPaths turns its signals into a future, and the
 * coroutine resumes with the paths or with none. Opening a download shows no dialog: the cleaned
 * name is judged first, and only a viewable one goes on to Downloads. Failed writes and reads are
 * thrown as exceptions, while a failed link launch becomes false.
 */
#include "core/files/mail_platform.h"

#include "core/files/attachment_safety.h"
#include "platform/os/file_protection.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qp {

QString startFolder(bool saving) {
  const QString home = QDir::homePath();
  if (!saving) return home;
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // The system can name a Downloads folder that does not exist, so the folder itself is checked
  // before it is used.
  return !downloads.isEmpty() && QDir(downloads).exists() ? downloads : home;
}

namespace {

// The dialog answers through `finished`, never through exec(): the loop keeps running. On
// Windows Qt runs the native dialog in a worker of its own and hands back the paths.
QFileDialog* makeDialog(QWidget* parent, QFileDialog::AcceptMode mode, QFileDialog::FileMode files) {
  auto* dialog = new QFileDialog(parent);
  // Without a folder of its own the dialog starts in the one the program was started from.
  dialog->setDirectory(startFolder(mode == QFileDialog::AcceptSave));
  dialog->setAcceptMode(mode);
  dialog->setFileMode(files);
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

// The chosen paths, or none when the dialog was cancelled or went away.
Future<std::optional<QStringList>> chosenPaths(QFileDialog* dialog) {
  Promise<std::optional<QStringList>> answer;
  // Goes null once the dialog is deleted, for instance together with its parent, so the handler
  // never touches a dead dialog.
  QPointer<QFileDialog> guard(dialog);
  QObject::connect(dialog, &QDialog::finished, dialog, [answer, guard](int result) mutable {
    if (!guard) return;
    if (result == QDialog::Accepted && !guard->selectedFiles().isEmpty())
      answer.resolve(guard->selectedFiles());
    else
      answer.resolve(std::nullopt);
    // Deleted later rather than at once, because this code still runs inside the dialog's own
    // signal.
    guard->deleteLater();
  });
  // Covers a dialog destroyed without finishing, such as when its parent closes; otherwise the
  // waiting coroutine would never resume.
  QObject::connect(dialog, &QObject::destroyed, dialog,
                   [answer]() mutable { answer.resolve(std::nullopt); });
  // Comes after both connections, so that no answer can be missed.
  dialog->open();
  return answer.future();
}

// QSaveFile writes to a temporary file and puts it in place on commit. A failure at any step
// throws, and a file already at the path keeps its old content.
void writeAll(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("could not write " + path.toStdString() + ": " +
                             file.errorString().toStdString());
}

}  // namespace

MailPlatform::MailPlatform(std::shared_ptr<const Downloads> downloads, OpenExternalLink launch)
    : downloads_(std::move(downloads)), launch_(std::move(launch)) {}

// The launcher can fail in two ways, by throwing at once or through its future. Both end as false.
Future<bool> MailPlatform::openExternally(const QUrl& url) const {
  try {
    auto launching = launch_(url);
    return launching.onError([](std::exception_ptr) { return false; });
  } catch (...) {
    return ready(false);
  }
}

Future<os::OpenResult> MailPlatform::open(const Download& download) const {
  // The risk, the viewer's media type and the name handed to Downloads all come from this one
  // cleaned name, so the check applies to the name that is really used.
  const QString name = sanitizeFilename(download.filename);
  if (attachmentRisk(name) != AttachmentRisk::viewable)
    return ready(os::OpenResult{os::OpenResultKind::permissionDenied,
                                u"Quillpost does not open this type of file."_s});
  return downloads_->openFile(download.bytes, name, viewerMimeType(name));
}

// The download is taken by value because the coroutine is suspended while the dialog is open; a
// reference might no longer be valid when the bytes are written.
Future<std::optional<QString>> MailPlatform::save(Download download,
                                                  QWidget* parent) const {
  QFileDialog* dialog = makeDialog(parent, QFileDialog::AcceptSave, QFileDialog::AnyFile);
  dialog->selectFile(sanitizeFilename(download.filename));
  auto choosing = chosenPaths(dialog);
  const std::optional<QStringList> paths = co_await choosing;
  if (!paths) co_return std::nullopt;
  const QString path = paths->first();
  writeAll(path, download.bytes);
  // Runs after the write, since the finished file is what gets marked; the path is answered only
  // when this is done.
  auto protecting = os::protectSavedFile(path);  // never fails
  co_await protecting;
  co_return path;
}

PickedFile pickedFileAt(const QString& path) {
  const QFileInfo info(path);
  return PickedFile{.name = info.fileName(),
                    .size = info.size(),
                    .open = [path]() -> std::shared_ptr<QIODevice> {
                      // Each call makes a new QFile, so every reader starts at the first byte and
                      // closes its file with the last shared pointer. A file removed since it was
                      // picked fails here, not while picking.
                      auto file = std::make_shared<QFile>(path);
                      if (!file->open(QIODevice::ReadOnly))
                        throw std::runtime_error("could not read " + path.toStdString());
                      return file;
                    }};
}

Future<QList<PickedFile>> MailPlatform::pickFiles(QWidget* parent) const {
  QFileDialog* dialog = makeDialog(parent, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
  auto choosing = chosenPaths(dialog);
  const std::optional<QStringList> paths = co_await choosing;
  QList<PickedFile> picked;
  if (!paths) co_return picked;
  for (const QString& path : *paths) picked.append(pickedFileAt(path));
  co_return picked;
}

std::shared_ptr<const MailPlatform> buildMailPlatform(state::Ref& ref) {
  return std::make_shared<const MailPlatform>(ref.watch(downloadsProvider),
                                              ref.watch(openExternalLinkProvider));
}

QString formatBytes(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + u" B"_s;
  static const char16_t* const units[] = {u"KB", u"MB", u"GB"};
  double value = double(bytes) / 1024;
  int unit = 0;
  // Stops at GB, so larger sizes stay in GB: 2048 GB is not turned into another unit.
  while (value >= 1024 && unit < 2) {
    value /= 1024;
    ++unit;
  }
  // std::round takes halves away from zero: 2560 bytes are "3 KB".
  const bool decimal = value < 10 && unit > 0;
  // One decimal is shown only below 10 and from MB upwards: 1572864 bytes are 1536 KB, then "1.5
  // MB", while 12582912 bytes give "12 MB".
  const QString number = decimal ? QString::number(std::round(value * 10) / 10, 'f', 1)
                                 : QString::number(std::llround(value));
  return number + u' ' + QString::fromUtf16(units[unit]);
}

}  // namespace qp
