/*
 * Gives the program a console: the parent's if there is one, else a new one under a debugger, with
 * stdout and stderr reopened on it.
 */
#include "win32/console.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

#include "engine/quillpost_engine.h"

namespace qp::host {

namespace {

void ReopenOnConsole(FILE* stream, int descriptor) {
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
    _dup2(_fileno(stdout), descriptor);
  }
}

}  // namespace

void AttachConsoleForOutput() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) AttachDebugConsole();
}

void AttachDebugConsole() {
  // Fails when the process already has a console; the streams then stay as they are.
  if (!AllocConsole()) return;
  ReopenOnConsole(stdout, 1);
  ReopenOnConsole(stderr, 2);
  std::ios::sync_with_stdio();
  QpEngineResyncOutputStreams();
}

}  // namespace qp::host
