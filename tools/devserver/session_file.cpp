/*
 * Carries signed-in sessions over a restart as JSON. The store keeps a session's user apart, in a
 * map from token to user id, so saving adds that id to each entry, and restoring takes it out and
 * fills the map again. Restoring needs the users to be in the store already.
 */
#include "session_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace qp::devserver {

using qp::test::FakeStore;
using qp::test::Json;

QString SessionFile::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/sessions.json");
}

void SessionFile::restore(FakeStore& store) const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  // With exceptions turned off, broken JSON yields a discarded value, which is no object, so the
  // check below ends the restore quietly.
  const Json kept = Json::parse(file.readAll().toStdString(), nullptr, false);
  if (!kept.is_object() || !kept.value("sessions", Json()).is_array()) return;
  for (const Json& session : kept["sessions"]) {
    if (!session.is_object() || !session.value("token", Json()).is_string() ||
        !session.value("userId", Json()).is_string())
      continue;
    const QString token = QString::fromStdString(session["token"].get<std::string>());
    const QString user = QString::fromStdString(session["userId"].get<std::string>());
    if (store.tokens.contains(token) || !store.find(store.users, user)) continue;
    store.tokens.insert(token, user);
    Json device = session;
    device.erase("userId");
    // Ids restart with the program: a kept one could be handed out again.
    device["id"] = store.newId(QStringLiteral("ses")).toStdString();
    store.sessions.push_back(device);
  }
}

bool SessionFile::save(const FakeStore& store) const {
  Json sessions = Json::array();
  for (const Json& session : store.sessions) {
    const QString token = QString::fromStdString(session.value("token", ""));
    const auto user = store.tokens.constFind(token);
    // A session whose token maps to no user is left out.
    if (user == store.tokens.constEnd()) continue;
    Json kept = session;
    kept["userId"] = user->toStdString();
    sessions.push_back(kept);
  }
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // QSaveFile writes to a temporary file and replaces the old one on commit, so a failed write
  // keeps the previous sessions and returns false.
  QSaveFile file(path_);
  // The tokens sign in as their user: nobody else may read them.
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return false;
  file.write(QByteArray::fromStdString(Json{{"sessions", sessions}}.dump(2)));
  return file.commit();
}

}  // namespace qp::devserver
