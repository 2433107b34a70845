// SPDX-License-Identifier: MIT
#include "platform/clock.h"
#include "platform/system_win.h"

namespace platform {

DateTime SystemClock::Now() const {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  DateTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond > 59 ? 59 : st.wSecond;
  t.hundredths = st.wMilliseconds / 10;
  return t;
}

int64_t MonotonicNowMs() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  const int64_t ticks = c.QuadPart;
  return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

int64_t SystemClock::MonotonicMs() const {
  return MonotonicNowMs();
}

}  // namespace platform
