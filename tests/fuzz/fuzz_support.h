#pragma once
// What every fuzz target shares: a Qt core application (some readers need one) and a check
// that stops the run with a message when a property fails.

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qp::fuzz {

inline void initialise(int* argc, char*** argv) {
  static QCoreApplication* app = nullptr;
  if (app == nullptr) app = new QCoreApplication(*argc, *argv);  // lives as long as the run
  qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
}

[[noreturn]] inline void fail(const char* property, const QString& detail) {
  std::fprintf(stderr, "property failed: %s: %s\n", property, qPrintable(detail));
  std::abort();
}

inline void check(bool holds, const char* property, const QString& detail = {}) {
  if (!holds) fail(property, detail);
}

// Runs the calls a reader queued for a later turn (cache moves, coalesced writes), so each
// input ends with nothing pending and the leak check sees only real leaks.
inline void drain() {
  for (int turn = 0; turn < 16; ++turn) QCoreApplication::sendPostedEvents();
}

inline QString textOf(const uint8_t* data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace qp::fuzz

#define QP_FUZZ_INITIALISE                                             \
  extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {       \
    qp::fuzz::initialise(argc, argv);                                  \
    return 0;                                                          \
  }
