// The JSON cache as found in the preferences file: each of its entries holding any text reads
// as a value or as none, never a crash.

#include "core/storage/json_cache.h"
#include "core/storage/preferences_store.h"
#include "fuzz_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

QP_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.json"));
  const QString text = qp::fuzz::textOf(data, size);
  QJsonObject values;
  for (const char* key : {"cache.accounts", "cache.tags", "cache.inbox"}) {
    values.insert(QString::fromLatin1(key), text);
  }
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
  }
  auto opening = qp::PreferencesStore::open(path);
  const qp::JsonCache cache(opening.result());
  (void)cache.readAccounts();
  (void)cache.readTags();
  (void)cache.readInbox();
  qp::fuzz::drain();
  return 0;
}
