/*
 * Asks Qt for the writable data, cache and temporary folders and cleans the paths, so that callers
 * can append names with a single slash.
 */
#include "platform/os/app_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace qp::os {

AppFolders systemAppFolders() {
  auto location = [](QStandardPaths::StandardLocation which) {
    return QDir::cleanPath(QStandardPaths::writableLocation(which));
  };
  return AppFolders{
      .data = location(QStandardPaths::AppLocalDataLocation),
      .cache = location(QStandardPaths::CacheLocation),
      .temp = location(QStandardPaths::TempLocation),
  };
}

}  // namespace qp::os
