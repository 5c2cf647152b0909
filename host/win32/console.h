#pragma once

namespace qp::host {

// Attaches to the parent's console, or makes one when a debugger watches this process.
void AttachConsoleForOutput();
// Makes a console and points stdout and stderr at it.
void AttachDebugConsole();

}  // namespace qp::host
