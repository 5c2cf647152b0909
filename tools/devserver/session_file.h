#pragma once

#include "fakeserver/fake_store.h"

#include <QString>

namespace qp::devserver {

// The signed-in sessions of the development server, kept in a file of its own so that a restart
// keeps its users signed in. Read once at start; written, owner-only, after every sign-in,
// sign-out and revoked device.
//
//   qp::devserver::SessionFile file(qp::devserver::SessionFile::defaultPath());
//   file.restore(store);   // after the sample data, before the server answers
//   file.save(store);      // what LiveServer does whenever the sessions change
class SessionFile {
 public:
  explicit SessionFile(QString path) : path_(std::move(path)) {}

  // "sessions.json" in the program's data folder.
  static QString defaultPath();
  const QString& path() const { return path_; }

  // Adds the kept sessions of the store's users (not those it already knows) to the store.
  void restore(qp::test::FakeStore& store) const;
  // Writes the store's usable sessions; false when the file could not be written.
  bool save(const qp::test::FakeStore& store) const;

 private:
  QString path_;
};

}  // namespace qp::devserver
