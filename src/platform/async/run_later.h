#pragma once

#include <QObject>

#include <cstddef>
#include <functional>

namespace qp {

// Runs `fn` on a later turn of the event loop, never inside the caller. Calls run in the order
// they were queued. With a context, the call is dropped when the context is destroyed first.
void runLater(std::function<void()> fn);
void runLater(QObject* context, std::function<void()> fn);

// Tests only: runs queued calls (and those they queue) until none is left; answers how many ran.
// Throws std::logic_error when calls keep queueing more beyond `limit`.
std::size_t drainRunLater(std::size_t limit = 100000);

// Tests only: how many queued calls are waiting.
std::size_t pendingRunLater();

}  // namespace qp
