#pragma once

// The one application the body benchmarks draw with, made on first use, off screen.

#include <QApplication>

inline void benchApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "quillpost_body_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}
