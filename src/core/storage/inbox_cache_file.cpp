/*
 * Keeps one text in memory and mirrors it to a file. write and remove change the memory first and
 * then ask scheduleWrite for a later turn; writeFile stores whatever the memory holds by then, so
 * after write("a") and remove() in one turn only the removal reaches the disk, and both callers
 * get the same outcome.
 */
#include "core/storage/inbox_cache_file.h"

#include "core/storage/owner_only_file.h"
#include "platform/async/run_later.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace qp {

QString inboxCacheFilePath(const QString& preferencesFilePath) {
  return QFileInfo(preferencesFilePath).dir().filePath(u"inbox-cache.json"_s);
}

std::shared_ptr<InboxCacheFile> InboxCacheFile::at(const QString& filePath) {
  // Weak pointers, so this table keeps no object alive; entries whose object is gone are swept out
  // when a new one is made.
  static QHash<QString, std::weak_ptr<InboxCacheFile>> open;
  const QString key = QFileInfo(filePath).absoluteFilePath();
  if (auto known = open.value(key).lock()) return known;
  open.removeIf([](const auto& entry) { return entry.value().expired(); });
  auto file = std::make_shared<InboxCacheFile>(Private{}, key);
  open.insert(key, file);
  return file;
}

InboxCacheFile::InboxCacheFile(Private, QString filePath) : filePath_(std::move(filePath)) {}

std::optional<QByteArray> InboxCacheFile::read() {
  if (!loaded_) {
    // Set before the attempt, so a missing or unreadable file is tried only once.
    loaded_ = true;
    QFile file(filePath_);
    if (file.exists()) {
      if (file.open(QIODevice::ReadOnly))
        text_ = file.readAll();
      else
        qWarning().noquote() << u"Quillpost cache: could not read the inbox copy (%1)"_s.arg(
            file.errorString());
    }
  }
  return text_;
}

Future<void> InboxCacheFile::write(QByteArray text) {
  // Marks the memory as current; otherwise a first read() would replace the new text with the
  // file's old one.
  loaded_ = true;
  text_ = std::move(text);
  return scheduleWrite();
}

Future<void> InboxCacheFile::remove() {
  loaded_ = true;
  text_.reset();
  return scheduleWrite();
}

Future<void> InboxCacheFile::scheduleWrite() {
  if (!pendingWrite_) {
    pendingWrite_.emplace();
    // The captured pointer keeps the object alive until the write has run.
    runLater([self = shared_from_this()] { self->writeFile(); });
  }
  return pendingWrite_->future();
}

void InboxCacheFile::writeFile() {
  // The pending slot is emptied before the promise settles, so a write requested from then on
  // schedules a turn of its own.
  Promise<void> done = *pendingWrite_;
  pendingWrite_.reset();
  if (!text_) {
    QFile file(filePath_);
    if (!file.exists() || file.remove()) {
      done.resolve();
      return;
    }
    done.reject(std::make_exception_ptr(std::runtime_error(
        "could not remove the inbox copy (" + file.errorString().toStdString() + ")")));
    return;
  }
  // The copy holds the user's mail.
  const std::optional<QString> failure = writeOwnerOnlyFile(filePath_, *text_);
  if (!failure) {
    done.resolve();
    return;
  }
  done.reject(std::make_exception_ptr(
      std::runtime_error("could not write the inbox copy (" + failure->toStdString() + ")")));
}

}  // namespace qp
