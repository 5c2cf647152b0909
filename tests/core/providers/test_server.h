#pragma once

// Routes of the fake server for the holders' tests, over the fake store's data, and small makers
// of the server's JSON records.

#include "fakeserver/fake_server.h"

#include <QString>

namespace qp::test {

// Sign-in, sign-out, accounts, tags, settings, outbox and counts. A request without a known
// bearer token is answered 401 "unauthorized".
void installHolderRoutes(FakeServer& server);

Json accountJson(const QString& id, int sortOrder, const QString& label = {});
Json tagJson(const QString& id, const QString& name, int sortOrder);
Json outboxJson(const QString& id, const QString& status, const QString& sendAt,
                const QString& createdAt = QStringLiteral("2024-01-01T00:00:00.000Z"));
Json countsJson(int inboxUnread);

}  // namespace qp::test
