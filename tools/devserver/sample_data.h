#pragma once

#include "fakeserver/fake_store.h"

#include <QUrl>

namespace qp::devserver {

// Believable data for a user signing in with `username` and `password`: three accounts, tags,
// a few hundred messages across the views, rules, contacts and an outbox with a failed send.
// The held-back images of its mail are a chart the store serves itself at `kChartPath`, under
// `address` (the server's address; without one they point at a host that does not exist).
// Given the folder of the mail corpus (tests/fixtures/mail), the inbox also holds a few of its
// real mails (a newsletter, a receipt, a notification), their licence attached and their images
// held back and served by the store, at `kCorpusImagePath` and the image's size ("500x200.png").
void fillSampleData(qp::test::FakeStore& store, const QString& username, const QString& password,
                    const QUrl& address = QUrl(), const QString& mailFolder = QString());

inline constexpr char kChartPath[] = "/sample/chart.png";
inline constexpr char kCorpusImagePath[] = "/sample/mail/";

}  // namespace qp::devserver
