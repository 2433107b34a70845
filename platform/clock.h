// SPDX-License-Identifier: MIT
// Date, time of day and a monotonic clock, behind one interface so tests can
// run whole visits on a fake clock.
#pragma once

#include <cstdint>

namespace platform {

struct DateTime {
  int year = 1996, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time of day.
  virtual DateTime Now() const = 0;
  // Milliseconds on a clock that never jumps.
  virtual int64_t MonotonicMs() const = 0;
};

// Milliseconds on the system's monotonic clock (what SystemClock reports),
// for code that keeps time without a Clock of its own.
int64_t MonotonicNowMs();

// The system clock.
class SystemClock : public Clock {
 public:
  DateTime Now() const override;
  int64_t MonotonicMs() const override;

 private:
  // The local time of the last whole second asked for: a busy input loop
  // asks many times a second, and the conversion is the costly part.
  mutable int64_t cached_second_ = -1;
  mutable DateTime cached_{};
};

}  // namespace platform
