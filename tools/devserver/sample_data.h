#pragma once

#include "fakeserver/fake_store.h"

#include <QUrl>

namespace qp::devserver {

// Believable data for a user signing in with `username` and `password`: three accounts, tags,
// a few hundred messages across the views, rules, contacts and an outbox with a failed send.
// The held-back images of its mail are a chart the store serves itself at `kChartPath`, under
// `address` (the server's address; without one they point at a host that does not exist).
void fillSampleData(qp::test::FakeStore& store, const QString& username, const QString& password,
                    const QUrl& address = QUrl());

inline constexpr char kChartPath[] = "/sample/chart.png";

}  // namespace qp::devserver
