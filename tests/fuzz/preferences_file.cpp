// The preferences file as found on disk: any content opens (damaged reads as empty) and every key
// reads without a crash, also through the typed preferences.

#include "core/storage/preferences_store.h"
#include "core/storage/prefs.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

QP_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.json"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  auto opening = qp::PreferencesStore::open(path);
  const std::shared_ptr<qp::PreferencesStore> store = opening.result();
  for (const QString& key : qp::preferenceKeys()) {
    (void)store->contains(key);
    (void)store->getString(key);
    (void)store->getBool(key);
    (void)store->getStringList(key);
  }
  (void)qp::Prefs(store).read();
  return 0;
}
