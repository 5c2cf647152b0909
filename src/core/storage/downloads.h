#pragma once

#include "platform/async/future.h"
#include "platform/os/app_folders.h"
#include "platform/os/file_opener.h"
#include "platform/os/file_protection.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace qp {

// The folder where files the user opens are written first: one new subfolder per file, each file
// marked as coming from the Internet. Emptied at start and whenever a signed-in session ends.
class Downloads final {
 public:
  struct Options {
    os::Platform platform = os::currentPlatform();
    os::CommandRunner run = os::runCommand;
    // Microseconds since the Unix epoch: the name of the next subfolder.
    std::function<qint64()> nowMicros;
  };

  Downloads(os::AppFolders folders, std::shared_ptr<os::FileOpener> opener);
  Downloads(os::AppFolders folders, std::shared_ptr<os::FileOpener> opener, Options options);

  // The application cache folder's "downloads", created with any missing parents.
  Future<QString> downloadsDirectory() const;

  // Saves the bytes as `safeFilename(filename)` in a subfolder of its own; answers the path.
  // Fails when the folders or the file cannot be made; a failed Internet mark does not fail it.
  Future<QString> writeFile(const QByteArray& bytes, const QString& filename) const;
  // Saves, then opens the file with the system's default application.
  Future<os::OpenResult> openFile(const QByteArray& bytes, const QString& filename,
                                  const QString& mimeType) const;

  // For any downloaded file record with bytes, filename and mimeType.
  template <class Download>
  Future<QString> writeDownload(const Download& download) const {
    return writeFile(download.bytes, download.filename);
  }
  template <class Download>
  Future<os::OpenResult> openDownload(const Download& download) const {
    return openFile(download.bytes, download.filename, download.mimeType);
  }

  // Empties the downloads folder, then removes the temporary folders older versions left
  // ("quillpost-" and digits). Never fails; each phase logs its own failure.
  Future<void> cleanUpDownloads() const;

 private:
  os::AppFolders folders_;
  std::shared_ptr<os::FileOpener> opener_;
  Options options_;
};

// Deletes a file, or a folder with its contents; a symbolic link is removed, never followed.
// Failures of the file system (in use, already gone, denied) are ignored.
void deleteEntry(const QString& path);

// Restricts the preferences file to its owner (mode 0600) through `change`; nothing on Windows.
Future<void> protectPreferencesFile(
    const QString& filePath,
    std::function<Future<void>(const QString&, int)> change = os::setFileMode);

}  // namespace qp
