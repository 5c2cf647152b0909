#include "core/storage/owner_only_file.h"

#include "platform/os/file_protection.h"

#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// Before a byte is written. Windows keeps the folder's rights.
bool ownerOnly(QSaveFile& file) {
#ifdef Q_OS_WIN
  Q_UNUSED(file);
  return true;
#else
  return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

}  // namespace

std::optional<QString> writeOwnerOnlyFile(const QString& path, const QByteArray& bytes) {
  // Checked on its own: a file never opened reports only "Unknown error".
  if (!os::makeOwnerOnlyPath(QFileInfo(path).absolutePath())) return u"cannot create its folder"_s;
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) && ownerOnly(file) &&
                       file.write(bytes) >= 0 && file.commit();
  if (written) return std::nullopt;
  return file.errorString();
}

}  // namespace qp
