// SPDX-License-Identifier: MIT
#include "tests/support/fakes.h"

#include <chrono>

namespace test {

namespace {

int64_t CivilToMs(const platform::DateTime& t) {
  using namespace std::chrono;
  const sys_days days =
      year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
  return static_cast<int64_t>(days.time_since_epoch().count()) * 86400000LL +
         ((t.hour * 60LL + t.minute) * 60LL + t.second) * 1000LL + t.hundredths * 10LL;
}

}  // namespace

FakeClock::FakeClock(platform::DateTime start) {
  SetDateTime(start);
}

void FakeClock::SetDateTime(platform::DateTime t) {
  // The date is kept as an offset, so setting it leaves the monotonic time alone and scripted
  // events keep their place.
  epoch_offset_ms_ = CivilToMs(t) - now_ms_;
}

platform::DateTime FakeClock::Now() const {
  using namespace std::chrono;
  const int64_t ms = now_ms_ + epoch_offset_ms_;
  int64_t days = ms / 86400000LL;
  int64_t rest = ms % 86400000LL;
  // Division rounds towards zero, so times before 1970 need a correction: -1 ms gives day 0 and
  // rest -1, which becomes day -1 and rest 86399999.
  if (rest < 0) {
    rest += 86400000LL;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  platform::DateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.hundredths = static_cast<int>(rest / 10 % 100);
  return t;
}

std::optional<int64_t> FakeWaiter::NextEvent() const {
  std::optional<int64_t> next;
  for (const Scripted* s : sources_) {
    auto at = s->NextEventAt();
    if (at && (!next || *at < *next)) next = at;
  }
  return next;
}

void FakeWaiter::WaitForInput(int timeout_ms) {
  ++waits;
  if (on_wait) on_wait();
  const int64_t now = clock_.MonotonicMs();
  const auto next = NextEvent();
  if (next && *next <= now) {
    idle_since_ = -1;
    return;
  }
  int64_t until = now + (timeout_ms < 0 ? idle_limit_ms : timeout_ms);
  if (next && *next < until) until = *next;
  if (!next) {
    if (idle_since_ < 0) idle_since_ = now;
    if (until - idle_since_ > idle_limit_ms) throw ScriptExhausted();
  } else {
    idle_since_ = -1;
  }
  clock_.AdvanceTo(until);
}

void FakeWaiter::Sleep(int ms) {
  if (on_wait) on_wait();
  slept_ms += ms;
  clock_.Advance(ms);
}

void FakeKeyboard::Type(std::string_view keys, int64_t at_ms) {
  // Reading looks at the front of the queue alone, so keys must be queued in order of time.
  for (char c : keys) keys_.push_back({at_ms, static_cast<uint8_t>(c)});
}

void FakeKeyboard::Extended(uint8_t scan_code, int64_t at_ms) {
  // An extended key takes two reads: a zero, then the scan code.
  keys_.push_back({at_ms, 0});
  keys_.push_back({at_ms, scan_code});
}

bool FakeKeyboard::KeyPressed() {
  return !keys_.empty() && keys_.front().at <= clock_.MonotonicMs();
}

uint8_t FakeKeyboard::ReadKey() {
  // Zero is also the first half of an extended key, so KeyPressed has to be asked first.
  if (!KeyPressed()) return 0;
  const uint8_t code = keys_.front().code;
  keys_.pop_front();
  return code;
}

std::optional<int64_t> FakeKeyboard::NextEventAt() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.front().at;
}

}  // namespace test
