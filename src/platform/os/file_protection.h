#pragma once

#include "platform/async/future.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace qp::os {

enum class Platform { windows, linux, macos, other };

// The platform this program was built for.
Platform currentPlatform();

// Runs an outside program and answers its exit code; fails when it cannot be started.
using CommandRunner = std::function<Future<int>(const QString& program, const QStringList& args)>;
Future<int> runCommand(const QString& program, const QStringList& args);

// What the "Zone.Identifier" stream of a saved file holds on Windows: the Internet zone.
QByteArray internetZoneMark();

// Marks a saved file as coming from the Internet: on Windows its "Zone.Identifier" stream, on
// Linux and macOS no execute bits (and on macOS the quarantine attribute). Never fails: a failure
// is logged and the file stays.
Future<void> protectSavedFile(const QString& path, Platform platform = currentPlatform(),
                              CommandRunner run = runCommand);

// Sets a file's permission bits (an octal mode such as 0600) where the platform has them; does
// nothing on Windows. Fails when the mode cannot be set.
Future<void> setFileMode(const QString& path, int mode);

// Creates the folder with any missing parents, each folder it makes for its owner only (0700)
// where the platform has modes; folders already there keep theirs. True when the folder exists.
bool makeOwnerOnlyPath(const QString& path);

}  // namespace qp::os
