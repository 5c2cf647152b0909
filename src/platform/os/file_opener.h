#pragma once

#include "platform/async/future.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace qp {
class TimerService;
}

namespace qp::os {

enum class OpenResultKind { done, fileNotFound, noApplication, permissionDenied, error };

struct OpenResult {
  OpenResultKind kind = OpenResultKind::done;
  QString message;

  bool operator==(const OpenResult&) const = default;
};

// Opens a saved file with the system's default application for it.
class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // Never fails: every outcome is a result kind with a message.
  virtual Future<OpenResult> open(const QString& path, const QString& mimeType) = 0;
};

// The opener of the platform the program runs on.
std::shared_ptr<FileOpener> createFileOpener(std::shared_ptr<TimerService> timers);

// Linux and other desktops: hands the file to xdg-open (another program in tests) and reads its
// exit status. xdg-open can wait for the application it starts, so an opener that has not
// finished after `patience` counts as done.
class XdgFileOpener final : public FileOpener {
 public:
  XdgFileOpener(std::shared_ptr<TimerService> timers, QString program = QStringLiteral("xdg-open"),
                int patienceMs = 3000);
  Future<OpenResult> open(const QString& path, const QString& mimeType) override;

 private:
  std::shared_ptr<TimerService> timers_;
  QString program_;
  int patienceMs_;
};

// The kind that an exit status of xdg-open stands for.
OpenResultKind kindOfXdgExit(int exitCode);
// The kind that a ShellExecute answer (a value of 32 or less is an error code) stands for.
OpenResultKind kindOfShellResult(long long code);

// Records what would have been opened and answers `result`.
class FakeFileOpener final : public FileOpener {
 public:
  Future<OpenResult> open(const QString& path, const QString& mimeType) override;

  OpenResult result;
  QStringList opened;     // paths, in order
  QStringList mimeTypes;  // the media type given with each
};

}  // namespace qp::os
