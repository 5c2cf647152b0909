#pragma once

#include "platform/async/future.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace qp {

// The file beside the preferences that holds the unified inbox's cached first page.
QString inboxCacheFilePath(const QString& preferencesFilePath);

// The unified inbox's cached first page as JSON text in a file of its own: it is by far the
// largest offline copy, and inside the preferences file it would be written again with every
// preference and parsed twice at start. Reads answer from memory once the file was read or
// written; a write changes memory at once and reaches the file on a later turn (the writes of
// one turn share one file write), readable by its owner only. One object per file path, shared
// by every reader of that path in the run, so a write through one is what the others read.
class InboxCacheFile final : public std::enable_shared_from_this<InboxCacheFile> {
 public:
  static std::shared_ptr<InboxCacheFile> at(const QString& filePath);

  const QString& filePath() const { return filePath_; }

  // The text, or none when there is no file.
  std::optional<QByteArray> read();
  Future<void> write(QByteArray text);
  Future<void> remove();

 private:
  struct Private {};

 public:
  InboxCacheFile(Private, QString filePath);

 private:
  Future<void> scheduleWrite();
  void writeFile();

  QString filePath_;
  bool loaded_ = false;
  std::optional<QByteArray> text_;
  std::optional<Promise<void>> pendingWrite_;
};

}  // namespace qp
