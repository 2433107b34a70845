// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <time.h>

namespace platform {

DateTime SystemClock::Now() const {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != cached_second_) {
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    cached_.year = local.tm_year + 1900;
    cached_.month = local.tm_mon + 1;
    cached_.day = local.tm_mday;
    cached_.hour = local.tm_hour;
    cached_.minute = local.tm_min;
    // A leap second reads as the last ordinary one, as a PC clock never
    // shows 60.
    cached_.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    cached_second_ = ts.tv_sec;
  }
  DateTime t = cached_;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
  return t;
}

int64_t MonotonicNowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

int64_t SystemClock::MonotonicMs() const {
  return MonotonicNowMs();
}

}  // namespace platform
