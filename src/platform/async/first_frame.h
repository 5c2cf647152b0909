#pragma once

#include <functional>

namespace qp {

// Work that the window's first frame need not wait for (opening the event stream, …). While
// the start holds the gate, such work waits until the gate opens; otherwise it runs at once,
// inside the caller, so code without a window (tests, the background start) is unchanged.
void afterFirstFrame(std::function<void()> work);

// The start closes the gate before it builds the window and opens it once the first frame is
// out: what waited then runs in the order it came. Opening an open gate does nothing.
void holdUntilFirstFrame();
void firstFrameShown();

// Whether work waits.
bool waitingForFirstFrame();

}  // namespace qp
