#pragma once

#include "fakeserver/fake_store.h"

namespace qp::devserver {

// Believable data for a user signing in with `username` and `password`: three accounts, tags,
// a few hundred messages across the views, rules, contacts and an outbox with a failed send.
void fillSampleData(qp::test::FakeStore& store, const QString& username, const QString& password);

}  // namespace qp::devserver
