/*
 * Saves bytes into a fresh owner-only subfolder, hands the saved file to the system opener, and
 * clears such folders away again. The public methods start small coroutines in the unnamed
 * namespace and chain them by passing one's future to the next: ensureFolder feeds writeInto,
 * which feeds openSaved. Those coroutines take their arguments by value, so they depend neither on
 * the caller's references nor on the Downloads object once they are suspended. In writeInto the
 * order matters: folder, restriction, bytes, file mode, Internet mark.
 */
#include "core/storage/downloads.h"

#include "core/models/timestamp.h"
#include "core/storage/safe_filename.h"
#include "platform/async/exception_message.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qp {

namespace {

// A clash of two saves in the same microsecond takes the next number; far more tries than that
// means something else is wrong.
constexpr int kMaxSubfolderTries = 1000;

// Group and others get no permission at creation, so the folder is not open to them in the time
// before setFileMode runs.
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ExeOwner | QFile::ReadUser |
                                                QFile::WriteUser | QFile::ExeUser;

std::runtime_error failure(const QString& what) {
  return std::runtime_error(what.toStdString());
}

qint64 systemNowMicros() {
  return Timestamp::now().microsSinceEpoch();
}

// A new subfolder that nobody else has: mkdir fails on an existing one.
QString makeExclusiveSubfolder(const QString& parent, qint64 micros) {
  const QDir dir(parent);
  for (int i = 0; i < kMaxSubfolderTries; ++i) {
    // If the folder 1700000000000000 exists, the next try is 1700000000000001, and so on up to the
    // limit.
    const QString name = QString::number(micros + i);
    if (dir.mkdir(name, kOwnerOnlyFolder)) return dir.filePath(name);
    // mkdir failed although nothing has that name, so the parent is the problem (gone or not
    // writable) and another number would not help.
    if (!QFileInfo::exists(dir.filePath(name))) {
      throw failure(QStringLiteral("could not create a folder in %1").arg(parent));
    }
  }
  throw failure(QStringLiteral("no free folder name in %1").arg(parent));
}

void writeFlushed(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);  // commit() syncs the file to disk
  // The tests run left to right and stop at the first failure. QSaveFile writes to a temporary
  // file and renames it in commit(), so a failed write leaves no half-written file at the path.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw failure(QStringLiteral("could not write %1 (%2)").arg(path, file.errorString()));
  }
}

QFileInfoList entriesOf(const QString& folder) {
  return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System);
}

void emptyDownloads(const QString& folder) {
  for (const QFileInfo& entry : entriesOf(folder)) deleteEntry(entry.filePath());
}

// Only what this user made: another user's folder of that name is none of ours.
bool isOwnedByUs(const QFileInfo& entry) {
#ifdef Q_OS_UNIX
  return entry.ownerId() == ::getuid();
#else
  Q_UNUSED(entry);
  return true;
#endif
}

// The name must match from start to end: digits followed by a suffix, or no digits at all, leave
// the folder alone.
void removeOldTemporaryFolders(const QString& temp) {
  static const QRegularExpression oldFolder(QStringLiteral("^quillpost-\\d+$"));
  for (const QFileInfo& entry : entriesOf(temp)) {
    // The temporary folder is shared: a link of that name may point anywhere, so only real
    // folders qualify.
    if (!entry.isDir() || entry.isSymLink() || !isOwnedByUs(entry)) continue;
    if (oldFolder.match(entry.fileName()).hasMatch()) deleteEntry(entry.filePath());
  }
}

Future<QString> ensureFolder(QString path) {
  if (!os::makeOwnerOnlyPath(path)) throw failure(QStringLiteral("could not create %1").arg(path));
  auto restricted = os::setFileMode(path, 0700);
  co_await restricted;
  co_return path;
}

Future<QString> writeInto(Future<QString> downloads, QByteArray bytes, QString filename,
                          Downloads::Options options) {
  const QString parent = co_await downloads;
  const QString subfolder = makeExclusiveSubfolder(parent, options.nowMicros());
  // The restriction is awaited before any bytes are written into the folder.
  auto restricted = os::setFileMode(subfolder, 0700);
  co_await restricted;
  const QString path = QDir(subfolder).filePath(safeFilename(filename));
  try {
    writeFlushed(path, bytes);
  } catch (...) {
    deleteEntry(subfolder);  // an empty folder per failed open would pile up until the next start
    throw;
  }
  auto ownerOnly = os::setFileMode(path, 0600);
  co_await ownerOnly;
  // The mark goes onto the finished file, so it has to follow the commit in writeFlushed.
  auto marked = os::protectSavedFile(path, options.platform, options.run);
  co_await marked;
  co_return path;
}

Future<os::OpenResult> openSaved(Future<QString> saved, std::shared_ptr<os::FileOpener> opener,
                                 QString mimeType) {
  const QString path = co_await saved;
  auto opened = opener->open(path, mimeType);
  co_return co_await opened;
}

// Each phase has its own try block, so a downloads folder that cannot be made or emptied does not
// keep the old temporary folders from being removed.
Future<void> cleanUp(Future<QString> downloads, QString temp) {
  try {
    const QString folder = co_await downloads;
    emptyDownloads(folder);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("Quillpost: could not clean up downloads (%1)")
                                .arg(exceptionMessage(std::current_exception()));
  }
  try {
    removeOldTemporaryFolders(temp);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("Quillpost: could not clean up old downloads (%1)")
                                .arg(exceptionMessage(std::current_exception()));
  }
}

}  // namespace

Downloads::Downloads(os::AppFolders folders, std::shared_ptr<os::FileOpener> opener)
    : Downloads(std::move(folders), std::move(opener), Options{}) {}

Downloads::Downloads(os::AppFolders folders, std::shared_ptr<os::FileOpener> opener,
                     Options options)
    : folders_(std::move(folders)), opener_(std::move(opener)), options_(std::move(options)) {
  // The short constructor passes Options without a clock, and writeInto calls the clock unchecked,
  // so an empty one is filled here.
  if (!options_.nowMicros) options_.nowMicros = systemNowMicros;
}

// Runs ensureFolder at each call, so a folder deleted while the client runs is made again by the
// next save.
Future<QString> Downloads::downloadsDirectory() const {
  return ensureFolder(QDir(folders_.cache).filePath(QStringLiteral("downloads")));
}

Future<QString> Downloads::writeFile(const QByteArray& bytes, const QString& filename) const {
  return writeInto(downloadsDirectory(), bytes, filename, options_);
}

Future<os::OpenResult> Downloads::openFile(const QByteArray& bytes, const QString& filename,
                                           const QString& mimeType) const {
  // The opener goes along as a shared pointer copy, which keeps it alive until the open call has
  // been made.
  return openSaved(writeFile(bytes, filename), opener_, mimeType);
}

Future<void> Downloads::cleanUpDownloads() const {
  return cleanUp(downloadsDirectory(), folders_.temp);
}

void deleteEntry(const QString& path) {
  const QFileInfo info(path);
  // isDir() is also true for a link to a folder. The second test sends such a link to
  // QFile::remove, which deletes the link and leaves its target alone.
  if (info.isDir() && !info.isSymLink()) {
    QDir(path).removeRecursively();  // skips what it cannot delete and goes on
  } else {
    QFile::remove(path);
  }
}

Future<void> protectPreferencesFile(const QString& filePath,
                                    std::function<Future<void>(const QString&, int)> change) {
  if (os::currentPlatform() == os::Platform::windows) return ready();
  return change(filePath, 0600);
}

}  // namespace qp
