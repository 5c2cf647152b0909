#pragma once

#include <QString>

namespace qp::os {

// Whether the user wants times of day on the 24-hour clock.
class ClockSettings {
 public:
  virtual ~ClockSettings() = default;
  virtual bool use24Hour() const = 0;
};

// The platform's setting: the user's short time format on Windows, the system locale's here.
class SystemClockSettings final : public ClockSettings {
 public:
  bool use24Hour() const override;
};

// Whether a time format (Qt's or Windows' short time format) shows the 24-hour clock: an "H"
// hour and no AM/PM marker.
bool isTwentyFourHourFormat(const QString& timeFormat);

class FakeClockSettings final : public ClockSettings {
 public:
  explicit FakeClockSettings(bool use24Hour = false) : use24Hour_(use24Hour) {}
  bool use24Hour() const override { return use24Hour_; }
  void set(bool use24Hour) { use24Hour_ = use24Hour; }

 private:
  bool use24Hour_;
};

}  // namespace qp::os
