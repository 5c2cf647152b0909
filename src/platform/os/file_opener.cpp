#include "platform/os/file_opener.h"

#include "platform/async/timer_service.h"

#include <QFileInfo>
#include <QProcess>
#include <chrono>

namespace qp::os {

namespace {

QString messageOf(OpenResultKind kind) {
  switch (kind) {
    case OpenResultKind::done:
      return QStringLiteral("done");
    case OpenResultKind::fileNotFound:
      return QStringLiteral("the file does not exist");
    case OpenResultKind::noApplication:
      return QStringLiteral("no application can open this file");
    case OpenResultKind::permissionDenied:
      return QStringLiteral("permission to open the file was denied");
    case OpenResultKind::error:
      break;
  }
  return QStringLiteral("the file could not be opened");
}

OpenResult resultOf(OpenResultKind kind) {
  return OpenResult{kind, messageOf(kind)};
}

}  // namespace

OpenResultKind kindOfXdgExit(int exitCode) {
  switch (exitCode) {
    case 0:
      return OpenResultKind::done;
    case 2:
      return OpenResultKind::fileNotFound;
    case 3:
      return OpenResultKind::noApplication;
    case 5:
      return OpenResultKind::permissionDenied;
    default:
      return OpenResultKind::error;
  }
}

OpenResultKind kindOfShellResult(long long code) {
  if (code > 32) return OpenResultKind::done;
  switch (code) {
    case 2:  // file not found
    case 3:  // path not found
      return OpenResultKind::fileNotFound;
    case 5:  // access denied
      return OpenResultKind::permissionDenied;
    case 27:  // association incomplete
    case 31:  // no association
      return OpenResultKind::noApplication;
    default:
      return OpenResultKind::error;
  }
}

XdgFileOpener::XdgFileOpener(std::shared_ptr<TimerService> timers, QString program, int patienceMs)
    : timers_(std::move(timers)), program_(std::move(program)), patienceMs_(patienceMs) {}

Future<OpenResult> XdgFileOpener::open(const QString& path, const QString&) {
  const QFileInfo info(path);
  if (!info.exists()) return ready(resultOf(OpenResultKind::fileNotFound));
  if (!info.isReadable()) return ready(resultOf(OpenResultKind::permissionDenied));

  Promise<OpenResult> promise;
  // Lives until the program ends, also after the answer went out: an opener that waits for
  // its application must not be killed with it.
  auto* process = new QProcess();
  QObject::connect(
      process, &QProcess::finished, process,
      [promise, process](int exitCode, QProcess::ExitStatus status) mutable {
        promise.resolve(resultOf(status == QProcess::NormalExit ? kindOfXdgExit(exitCode)
                                                                : OpenResultKind::error));
        process->deleteLater();
      });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [promise, process](QProcess::ProcessError error) mutable {
                     if (error != QProcess::FailedToStart) return;  // finished() follows
                     promise.resolve(resultOf(OpenResultKind::noApplication));
                     process->deleteLater();
                   });
  timers_->singleShot(std::chrono::milliseconds(patienceMs_), process,
                      [promise]() mutable { promise.resolve(resultOf(OpenResultKind::done)); });
  process->start(program_, {info.absoluteFilePath()});
  return promise.future();
}

Future<OpenResult> FakeFileOpener::open(const QString& path, const QString& mimeType) {
  opened.append(path);
  mimeTypes.append(mimeType);
  return ready(result);
}

}  // namespace qp::os
