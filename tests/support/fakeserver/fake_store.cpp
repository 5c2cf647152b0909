#include "fakeserver/fake_store.h"

#include <QUuid>

namespace qp::test {

QString FakeStore::newId(const QString& kind) {
  return kind + u'_' + QString::number(nextId_++);
}

QString FakeStore::now() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString FakeStore::openSession(const QString& userId, const Json& credentials) {
  const QString token = QUuid::createUuid().toString(QUuid::Id128);
  tokens.insert(token, userId);
  for (auto& s : sessions) s["current"] = false;
  sessions.push_back({{"id", newId(QStringLiteral("ses")).toStdString()},
                      {"deviceName", credentials.value("deviceName", "")},
                      {"platform", credentials.value("platform", "other")},
                      {"createdAt", now().toStdString()},
                      {"lastSeenAt", now().toStdString()},
                      {"current", true},
                      {"token", token.toStdString()}});
  return token;
}

const Json* FakeStore::userOfToken(const QString& token) const {
  const auto it = tokens.constFind(token);
  if (it == tokens.constEnd()) return nullptr;
  for (const auto& u : users) {
    if (u.value("id", "") == it->toStdString()) return &u;
  }
  return nullptr;
}

Json* FakeStore::find(Json& list, const QString& id) {
  const std::string key = id.toStdString();
  for (auto& item : list) {
    if (item.value("id", "") == key) return &item;
  }
  return nullptr;
}

}  // namespace qp::test
