#pragma once

#include "fakeserver/fake_answer.h"

#include <QList>
#include <QString>
#include <functional>

namespace qp::test {

class FakeServer;
struct FakeCall;

// Installs a route for every server operation, backed by the server's store.
void installRoutes(FakeServer& server);

// Internal to the routes: the parts by subject, and the answers they share.
void installMessageRoutes(FakeServer& server);
void installOutboxRoutes(FakeServer& server);
using RouteHandler = std::function<FakeAnswer(FakeCall&)>;
// Answers "unauthorized" unless the request carries a token the store knows.
RouteHandler signedIn(FakeServer& server, RouteHandler handler);
FakeAnswer notFound(const QString& what);
FakeAnswer items(const Json& list);

struct MultipartPart {
  QByteArray headers;
  QString name;
  QString filename;  // as written, escapes kept
  QString contentType;
  QByteArray body;
};
QList<MultipartPart> parseMultipart(const QByteArray& body, QByteArray boundary);

}  // namespace qp::test
