#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <compare>

namespace qp {

// An instant held to the microsecond. QDateTime stops at milliseconds, but the server's dates can
// carry microseconds, and writing must floor them (not round) also before 1970.
class Timestamp final {
 public:
  using Micros = std::chrono::microseconds;

  constexpr Timestamp() = default;  // the epoch

  static constexpr Timestamp fromMicrosSinceEpoch(qint64 micros) { return Timestamp(micros); }
  static constexpr Timestamp fromMSecsSinceEpoch(qint64 msecs) { return Timestamp(msecs * 1000); }
  // An invalid QDateTime gives the epoch.
  static Timestamp fromDateTime(const QDateTime& dateTime);
  static Timestamp now();

  constexpr qint64 microsSinceEpoch() const { return micros_; }
  // Floored toward the earlier millisecond, also for instants before 1970.
  constexpr qint64 msecsSinceEpoch() const {
    return micros_ >= 0 ? micros_ / 1000 : -((-micros_ + 999) / 1000);
  }
  // Local time, floored to milliseconds.
  QDateTime toLocalDateTime() const;
  QDateTime toUtcDateTime() const;

  // The instants that date texts can hold: 0000-01-01T00:00:00Z to 9999-12-31T23:59:59.999999Z.
  static constexpr qint64 kMinMicros = -62167219200000000;
  static constexpr qint64 kMaxMicros = 253402300799999999;

  // Dates computed from server numbers (a retention of 2^31 days) stop at the ends of that
  // range instead of overflowing.
  constexpr Timestamp addMicros(qint64 micros) const { return plus(micros, 1); }
  constexpr Timestamp addMSecs(qint64 msecs) const { return plus(msecs, 1000); }
  constexpr Timestamp addSecs(qint64 secs) const { return plus(secs, 1000000); }

  friend constexpr Timestamp operator+(Timestamp t, Micros d) { return t.addMicros(d.count()); }
  friend constexpr Timestamp operator-(Timestamp t, Micros d) { return t.addMicros(-d.count()); }
  friend constexpr Micros operator-(Timestamp a, Timestamp b) {
    return Micros(a.micros_ - b.micros_);
  }

  constexpr auto operator<=>(const Timestamp&) const = default;

  // Diagnostic text: UTC ISO-8601 with all six fraction digits, e.g. "2024-05-01T09:30:00.123456Z".
  QString toString() const;

 private:
  constexpr explicit Timestamp(qint64 micros) : micros_(micros) {}

  constexpr Timestamp plus(qint64 amount, qint64 microsPerUnit) const {
    constexpr qint64 span = kMaxMicros - kMinMicros;
    const qint64 limit = span / microsPerUnit;
    const qint64 delta = amount > limit ? span : amount < -limit ? -span : amount * microsPerUnit;
    const qint64 start = micros_ < kMinMicros ? kMinMicros : micros_ > kMaxMicros ? kMaxMicros : micros_;
    const qint64 end = start + delta;
    return Timestamp(end < kMinMicros ? kMinMicros : end > kMaxMicros ? kMaxMicros : end);
  }
  qint64 micros_ = 0;
};

inline size_t qHash(Timestamp t, size_t seed = 0) noexcept {
  return ::qHash(t.microsSinceEpoch(), seed);
}

}  // namespace qp
