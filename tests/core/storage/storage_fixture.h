/*
 * Gives each test its own folder with one preferences path, which it can open as a store or handle
 * as raw bytes to see what was really written.
 */
#pragma once

#include "core/storage/preferences_store.h"

#include "../../platform/os/log_capture.h"
#include "../../platform/os/qt_printers.h"
#include "helpers/await.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace qp::test {

// A temporary data folder with a preferences file in it.
class PreferencesFixture : public testing::Test {
 protected:
  QString prefsPath() const { return dir_.filePath(QStringLiteral("preferences.json")); }

  std::shared_ptr<PreferencesStore> openStore() {
    return qp::test::await(PreferencesStore::open(prefsPath()));
  }

  void writePrefsFile(const QByteArray& contents) {
    QFile file(prefsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
  }

  QByteArray prefsFile() const {
    QFile file(prefsPath());
    // A file that cannot be opened, for instance one not yet written, reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Deletes the folder when the fixture goes away.
  QTemporaryDir dir_;
};

}  // namespace qp::test
