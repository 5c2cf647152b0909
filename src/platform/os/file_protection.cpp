/*
 * Marks a saved file as coming from the internet and takes away its execute bits, by the means
 * each platform has, and also sets file modes and makes private folders. protectSavedFile() starts
 * the coroutine chain protect(), protectUnixFile() and run(), which launches commands through the
 * runner passed in. Errors travel up that chain as exceptions and end in protectSavedFile() as a
 * logged warning, so its caller sees success either way. setFileMode() and makeOwnerOnlyPath() do
 * report their failures.
 */
#include "platform/os/file_protection.h"

#include "platform/async/exception_message.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

#ifdef Q_OS_WIN
#include "platform/os/win/zone_identifier.h"
#endif

namespace qp::os {

namespace {

std::runtime_error failure(const QString& what) {
  return std::runtime_error(what.toStdString());
}

// Where the stream is a file system feature (Windows) the Qt-free writer does it; elsewhere the
// stream's name is an ordinary sibling file, as wine stores it.
void writeInternetMark(const QString& path) {
#ifdef Q_OS_WIN
  std::string error;
  if (!WriteInternetZoneMark(QDir::toNativeSeparators(path).toStdWString(), error)) {
    throw failure(QString::fromStdString(error));
  }
#else
  QFile stream(path + QStringLiteral(":Zone.Identifier"));
  const QByteArray mark = internetZoneMark();
  // write() may only fill a buffer, so flush() is needed to learn of a full disk here rather than
  // lose the error at close.
  if (!stream.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      stream.write(mark) != mark.size() || !stream.flush()) {
    throw failure(stream.errorString());
  }
#endif
}

// A coroutine keeps its parameters across suspensions: by value, never a reference to a
// caller's temporary.
Future<void> run(CommandRunner runner, QString program, QStringList args) {
  auto finished = runner(program, args);
  const int exitCode = co_await finished;
  // A non-zero exit becomes an exception here; a crash or failed start already arrives as one from
  // the co_await.
  if (exitCode != 0) {
    throw failure(QStringLiteral("%1 exited with %2").arg(program).arg(exitCode));
  }
}

bool hasExecuteBit(const QFileInfo& info) {
  constexpr QFile::Permissions execute =
      QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
  return (info.permissions() & execute) != 0;
}

Future<void> protectUnixFile(QString path, Platform platform, CommandRunner runner) {
  const QFileInfo info(path);
  if (!info.exists()) throw failure(QStringLiteral("the file does not exist"));
  // Folders need their execute bit to be entered, and chmod on a link would change its target, so
  // both are left alone. A file without the bit costs no process.
  if (info.isFile() && !info.isSymLink() && hasExecuteBit(info)) {
    auto chmod = run(runner, QStringLiteral("chmod"), {QStringLiteral("a-x"), path});
    co_await chmod;
  }
  if (platform == Platform::macos) {
    // The time is in hexadecimal seconds: 1700000000 gives "0081;6553f100;Quillpost;".
    const QString value =
        QStringLiteral("0081;%1;Quillpost;").arg(QDateTime::currentSecsSinceEpoch(), 0, 16);
    auto xattr = run(runner, QStringLiteral("xattr"),
                     {QStringLiteral("-w"), QStringLiteral("com.apple.quarantine"), value, path});
    co_await xattr;
  }
}

// Platform::other matches neither branch and completes without doing anything.
Future<void> protect(QString path, Platform platform, CommandRunner runner) {
  if (platform == Platform::windows) {
    writeInternetMark(path);
  } else if (platform == Platform::linux || platform == Platform::macos) {
    auto done = protectUnixFile(path, platform, std::move(runner));
    co_await done;
  }
}

}  // namespace

Platform currentPlatform() {
#if defined(Q_OS_WIN)
  return Platform::windows;
#elif defined(Q_OS_MACOS)
  return Platform::macos;
#elif defined(Q_OS_LINUX)
  return Platform::linux;
#else
  return Platform::other;
#endif
}

QByteArray internetZoneMark() {
#ifdef Q_OS_WIN
  return QByteArray(kInternetZoneMark);
#else
  return QByteArrayLiteral("[ZoneTransfer]\r\nZoneId=3\r\n");
#endif
}

// Arguments go to the program as a list with no shell between, so a path with spaces needs no
// quoting. There is no time limit: the future settles when the program ends.
Future<int> runCommand(const QString& program, const QStringList& args) {
  Promise<int> promise;
  auto* process = new QProcess();
  QObject::connect(process, &QProcess::finished, process,
                   [promise, process](int exitCode, QProcess::ExitStatus status) mutable {
                     // Any exit code resolves, non-zero ones too; judging it is left to run(). A
                     // crash has no meaningful code and rejects.
                     if (status == QProcess::NormalExit) {
                       promise.resolve(exitCode);
                     } else {
                       promise.reject(std::make_exception_ptr(
                           failure(process->program() + QStringLiteral(" crashed"))));
                     }
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [promise, process](QProcess::ProcessError error) mutable {
                     // Other errors, such as a crash, are settled by finished(); handling them
                     // here as well would settle the promise twice.
                     if (error != QProcess::FailedToStart) return;
                     promise.reject(std::make_exception_ptr(failure(process->errorString())));
                     process->deleteLater();
                   });
  process->start(program, args);
  return promise.future();
}

Future<void> protectSavedFile(const QString& path, Platform platform, CommandRunner run) {
  Promise<void> promise;
  Future<void> attempt;
  // Whatever is thrown by the call itself becomes a failed future, so the handlers below deal with
  // both kinds of failure.
  try {
    attempt = protect(path, platform, std::move(run));
  } catch (...) {
    attempt = failed<void>(std::current_exception());
  }
  attempt.then([promise]() mutable { promise.resolve(); })
      .onError([promise](std::exception_ptr error) mutable {
        qWarning().noquote() << QStringLiteral("Quillpost: could not protect the saved file (%1)")
                                    .arg(exceptionMessage(error));
        // Resolved, not rejected: the file is already saved, and a missing mark must not make the
        // save look failed.
        promise.resolve();
      })
      .detach();
  return promise.future();
}

Future<void> setFileMode(const QString& path, int mode) {
  // Windows has no such mode bits, so the file is left untouched and the call succeeds.
  if (currentPlatform() == Platform::windows) return ready();
  QFile::Permissions permissions;
  // Entry i here pairs with entry i of flags, so the two must keep the same order. Mode 0600 picks
  // ReadOwner and WriteOwner, then ReadUser and WriteUser below. Bits not in the mode are cleared
  // on the file, and those above 0777 are ignored.
  const int bits[] = {0400, 0200, 0100, 0040, 0020, 0010, 0004, 0002, 0001};
  const QFile::Permission flags[] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                     QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                     QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
  for (int i = 0; i < 9; ++i) {
    if (mode & bits[i]) permissions |= flags[i];
  }
  // Qt reports the user's bits as both owner and "user"; set them alike.
  if (mode & 0400) permissions |= QFile::ReadUser;
  if (mode & 0200) permissions |= QFile::WriteUser;
  if (mode & 0100) permissions |= QFile::ExeUser;
  QFile file(path);
  if (!file.setPermissions(permissions)) {
    return failed<void>(std::make_exception_ptr(failure(
        QStringLiteral("could not set the mode of %1 (%2)").arg(path, file.errorString()))));
  }
  return ready();
}

bool makeOwnerOnlyPath(const QString& path) {
#ifdef Q_OS_WIN
  // A new folder in the user's profile inherits its owner-only rights.
  return QDir().mkpath(path);
#else
  // Walks up from the target to the nearest existing folder. If /home/u exists, the path
  // /home/u/a/b gives /home/u/a, then /home/u/a/b: parents first, since mkdir() makes one level at
  // a time.
  QStringList missing;
  for (QString folder = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(folder);) {
    missing.prepend(folder);
    const QString parent = QFileInfo(folder).path();
    // The root is its own parent; without this the loop would not end if even the root were
    // reported missing.
    if (parent == folder) break;
    folder = parent;
  }
  // Given to mkdir() itself, so a new folder has no moment with wider rights. Folders that already
  // exist keep theirs.
  constexpr QFile::Permissions ownerOnly =
      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
      QFile::WriteUser | QFile::ExeUser;
  for (const QString& folder : missing) {
    // Made meanwhile by someone else is as good as made here.
    if (!QDir().mkdir(folder, ownerOnly) && !QFileInfo(folder).isDir()) return false;
  }
  // Also catches a path that exists as a plain file: nothing is missing then, and the answer is
  // false.
  return QFileInfo(path).isDir();
#endif
}

}  // namespace qp::os
