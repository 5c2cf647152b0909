#pragma once

// The one way from the client to the system for files and links: the open and save dialogs, the
// system's viewer for downloaded files and the handlers of links. Saved files get a safe name and
// the mark of files from the Internet; only viewable types are ever opened.
//
//   auto platform = scope.read(qp::mailPlatformProvider);
//   auto saving = platform->save(download, this);   // the place chosen, none when cancelled
//   auto files = platform->pickFiles(this);         // empty when cancelled

#include "core/api/quillpost_api.h"
#include "core/storage/downloads.h"
#include "core/widgets/feedback.h"
#include "platform/async/future.h"
#include "platform/os/file_opener.h"
#include "platform/state/state.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qp {

// A file chosen in the open dialog.
struct PickedFile {
  QString name;               // without its folders
  std::optional<qint64> size;  // bytes; pickFiles always knows it
  // Opens the file for reading, from its start.
  std::function<std::shared_ptr<QIODevice>()> open;
};

// The file at `path` as the open dialog gives it: its size read now, its bytes only when opened.
PickedFile pickedFileAt(const QString& path);

class MailPlatform final {
 public:
  MailPlatform(std::shared_ptr<const Downloads> downloads, OpenExternalLink launch);

  // True when the system took the address; never fails.
  Future<bool> openExternally(const QUrl& url) const;
  // Opens a viewable file in the system's viewer (with the media type of its extension);
  // anything else is refused as permission denied, and nothing is written.
  Future<os::OpenResult> open(const Download& download) const;
  // The save dialog with the safe name suggested; answers the path written, none when cancelled.
  // Fails when the file cannot be written.
  Future<std::optional<QString>> save(Download download, QWidget* parent = nullptr) const;
  // The open dialog for any number of files; empty when cancelled.
  Future<QList<PickedFile>> pickFiles(QWidget* parent = nullptr) const;

 private:
  std::shared_ptr<const Downloads> downloads_;
  OpenExternalLink launch_;
};

// Where the dialogs open: the user's Downloads folder for saving (home when there is none), the
// home folder for choosing files to send.
QString startFolder(bool saving);

// The downloads folder of this run; the entry point supplies it.
inline const state::Provider<std::shared_ptr<const Downloads>> downloadsProvider{
    "downloadsProvider"};

std::shared_ptr<const MailPlatform> buildMailPlatform(state::Ref& ref);
inline const state::Provider<std::shared_ptr<const MailPlatform>> mailPlatformProvider{
    "mailPlatformProvider", buildMailPlatform};

// "512 B", "3 KB", "1.5 MB", "12 MB": halves round away from zero.
QString formatBytes(qint64 bytes);

}  // namespace qp
