#pragma once

#include "platform/async/future.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qp {

namespace os {
struct AppFolders;
}

// The preferences file in the application's data folder.
QString preferencesFilePath(const os::AppFolders& folders);

// Every key the program keeps in its preferences store, in this order.
const QStringList& preferenceKeys();

// The preferences store: one JSON file in the application's data folder, held in memory.
// Reads answer at once from memory; a write changes memory at once and its future settles when
// the file has been written (writes of one loop turn share one file write). A key outside the
// allowed list is a programming error and throws std::logic_error.
class PreferencesStore final : public std::enable_shared_from_this<PreferencesStore> {
 public:
  // A missing file is empty preferences; an unreadable one too, with one log line, and the next
  // write replaces it.
  static Future<std::shared_ptr<PreferencesStore>> open(QString filePath,
                                                        QStringList allowedKeys = preferenceKeys());

  const QString& filePath() const { return filePath_; }

  bool contains(const QString& key) const;
  // None when the key is absent or holds a value of another kind.
  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  Future<void> setString(const QString& key, const QString& value);
  Future<void> setBool(const QString& key, bool value);
  Future<void> setStringList(const QString& key, const QStringList& value);
  Future<void> remove(const QString& key);

 private:
  struct Private {};

 public:
  PreferencesStore(Private, QString filePath, QStringList allowedKeys, QJsonObject values);

 private:
  void requireAllowed(const QString& key) const;
  Future<void> store(const QString& key, const QJsonValue& value);
  Future<void> scheduleWrite();
  void writeFile();

  QString filePath_;
  QSet<QString> allowedKeys_;
  QJsonObject values_;
  std::optional<Promise<void>> pendingWrite_;
};

}  // namespace qp
