/*
 * Writes an executable shell script into the temporary folder and reads back the arguments file
 * that its last run left there.
 */
#include "helpers/fake_opener.h"

#include <QFile>

namespace qp::test {

QString FakeOpener::program(const QString& body) {
  const QString script = path(QStringLiteral("fake-xdg-open"));
  QFile file(script);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    // The shell's printf repeats its format for each argument, which gives one a line, and ">"
    // empties the file first, so only the last run is kept.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n%2\n")
                   .arg(path(QStringLiteral("args")), body)
                   .toUtf8());
    file.close();
    // QFile creates a plain file, which could not be started as a program without the execute bit.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return script;
}

QString FakeOpener::recordedArgs() const {
  QFile args(path(QStringLiteral("args")));
  return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()).trimmed() : QString();
}

}  // namespace qp::test
