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

  constexpr Timestamp addMicros(qint64 micros) const { return Timestamp(micros_ + micros); }
  constexpr Timestamp addMSecs(qint64 msecs) const { return Timestamp(micros_ + msecs * 1000); }
  constexpr Timestamp addSecs(qint64 secs) const { return Timestamp(micros_ + secs * 1000000); }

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
  qint64 micros_ = 0;
};

inline size_t qHash(Timestamp t, size_t seed = 0) noexcept {
  return ::qHash(t.microsSinceEpoch(), seed);
}

}  // namespace qp
