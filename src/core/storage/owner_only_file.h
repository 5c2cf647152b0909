#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qp {

// Replaces the file at `path` with `bytes` in one step: a reader sees the old file or the whole
// new one. The file is its owner's only from the moment it exists, whatever the umask, and the
// folders made for it are too; on Windows it keeps the rights of its folder. Answers why it
// failed, nothing when written.
std::optional<QString> writeOwnerOnlyFile(const QString& path, const QByteArray& bytes);

}  // namespace qp
