#pragma once
// What every fuzz target shares: a Qt core application (some readers need one) and a check
// that stops the run with a message when a property fails.

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// A bound on the work an input takes on the window's thread: this thread's processor time, which
// a loaded machine does not stretch as it does the wall clock, against a limit that leaves the
// sanitizers' slowdown room (a freeze is many times over it).
class WorkClock {
 public:
  static constexpr qint64 kLimitMs = 5000;
  WorkClock() : start_(nowMs()) {}
  qint64 elapsedMs() const { return nowMs() - start_; }
  void check(const char* property, qint64 limitMs = kLimitMs) const {
    const qint64 spent = elapsedMs();
    qp::fuzz::check(spent < limitMs, property, QString::number(spent) + QStringLiteral(" ms"));
  }

 private:
  static qint64 nowMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
  }
  qint64 start_;
};

inline QString textOf(const uint8_t* data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

}  // namespace qp::fuzz

#define QP_FUZZ_INITIALISE                                             \
  extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {       \
    qp::fuzz::initialise(argc, argv);                                  \
    return 0;                                                          \
  }
