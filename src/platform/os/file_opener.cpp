/*
 * Opens a file through the desktop's opener program and translates how that run ended into a
 * result kind with a message. The path is checked first, so a missing or unreadable file is
 * answered without starting anything. The two code tables are separate functions because exit
 * statuses and ShellExecute answers number their errors differently: 3 means no application in one
 * and file not found in the other.
 */
#include "platform/os/file_opener.h"

#include "platform/os/desktop_opener.h"

#include <QFileInfo>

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
  // Reached by error; with no default in the switch, compilers can warn when a new kind lacks a
  // message.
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
  // Tested before the switch, so 33 is done while 32 and 0 fall through to error.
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

  // An absolute path does not depend on the opener's working directory, and its leading slash
  // keeps a file named "-x" from being read as an option.
  auto running = runDesktopOpener(*timers_, program_, {info.absoluteFilePath()}, patienceMs_);
  return running.then([](const OpenerEnd& end) {
    switch (end.kind) {
      case OpenerEnd::Kind::exited:
        return resultOf(kindOfXdgExit(end.exitCode));
      case OpenerEnd::Kind::missing:
        // The opener program itself could not be started, which for the user amounts to having no
        // application.
        return resultOf(OpenResultKind::noApplication);
      case OpenerEnd::Kind::stillRunning:
        // No failure was reported within the patience, so the file is taken as opened.
        return resultOf(OpenResultKind::done);
      case OpenerEnd::Kind::crashed:
        break;
    }
    return resultOf(OpenResultKind::error);
  });
}

// Both lists grow together, so entry i of each belongs to the same call; result must be set before
// the call it should answer.
Future<OpenResult> FakeFileOpener::open(const QString& path, const QString& mimeType) {
  opened.append(path);
  mimeTypes.append(mimeType);
  return ready(result);
}

}  // namespace qp::os
