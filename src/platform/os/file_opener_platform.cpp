/*
 * Picks the file opener at compile time: the shell on Windows, the opener program elsewhere. The
 * Windows one finishes inside open() and returns a settled future, which is why its factory
 * ignores the timers.
 */
#include "platform/os/file_opener.h"

#ifdef Q_OS_WIN
#include "platform/os/shell_open_win.h"

#include <QDir>
#include <QFileInfo>
#endif

namespace qp::os {

#ifdef Q_OS_WIN
namespace {

class WindowsFileOpener final : public FileOpener {
 public:
  Future<OpenResult> open(const QString& path, const QString&) override {
    if (!QFileInfo::exists(path)) {
      return ready(
          OpenResult{OpenResultKind::fileNotFound, QStringLiteral("the file does not exist")});
    }
    // Kept in a named variable so that the pointer from c_str() stays valid throughout the shell
    // call.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const OpenResultKind kind = kindOfShellResult(win::shellOpen(native.c_str()));
    // Failures from the shell share one message; the kind tells them apart.
    return ready(OpenResult{kind, kind == OpenResultKind::done
                                      ? QStringLiteral("done")
                                      : QStringLiteral("the file could not be opened")});
  }
};

}  // namespace

std::shared_ptr<FileOpener> createFileOpener(std::shared_ptr<TimerService>) {
  return std::make_shared<WindowsFileOpener>();
}
#else
std::shared_ptr<FileOpener> createFileOpener(std::shared_ptr<TimerService> timers) {
  return std::make_shared<XdgFileOpener>(std::move(timers));
}
#endif

}  // namespace qp::os
