#pragma once

// Ending a test with nothing left running, so that the sanitizer build's leak check at exit sees
// only real leaks. A coroutine waiting on an open reply holds the client that holds the reply
// that holds the coroutine: a cycle nobody can reach once the test's objects are gone.
//
//   void TearDown() override {
//     qp::test::abortReplies(*scope->read(httpClientProvider));  // answers still on their way
//     qp::test::drainQueuedWork();   // their waiters end, with what they queued
//     scope.reset();
//     qp::test::drainQueuedWork();   // deferred deletes of what the scope held
//   }
//
// The test mains also drain after every test, once the fixture is gone.

class QNetworkAccessManager;

namespace qp::test {

// Aborts every reply of `manager` not finished yet; whoever waits on one sees it fail.
void abortReplies(QNetworkAccessManager& manager);

// Runs the calls queued for a later turn, posted events and deferred deletes until a round finds
// none left (each may queue more); false when they still keep coming after `rounds`.
bool drainQueuedWork(int rounds = 100);

}  // namespace qp::test
