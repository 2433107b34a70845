// SPDX-License-Identifier: MIT
// Fakes at the edges the platform layer has: a clock, a waiter that moves
// the clock, a scripted keyboard (the caller's line is in fake_driver.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/waiter.h"

namespace test {

// Thrown when a visit waits for input that the script will never deliver.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the door waits for input the script never sends") {}
};

class FakeClock : public platform::Clock {
 public:
  // Starts at the given local date and time.
  explicit FakeClock(platform::DateTime start = {1996, 3, 5, 12, 0, 0, 0});
  platform::DateTime Now() const override;
  int64_t MonotonicMs() const override { return now_ms_; }
  void Advance(int64_t ms) { now_ms_ += ms; }
  void AdvanceTo(int64_t ms) {
    if (ms > now_ms_) now_ms_ = ms;
  }
  // Jumps the calendar (not the monotonic clock) to a new date and time.
  void SetDateTime(platform::DateTime t);

 private:
  int64_t now_ms_ = 0;
  int64_t epoch_offset_ms_ = 0;  // local time in ms since 1970 = now_ms_ + offset
};

// Something scripted that becomes available at a given monotonic time.
class Scripted {
 public:
  virtual ~Scripted() = default;
  // Time of the next scripted event not yet available; nullopt when none.
  virtual std::optional<int64_t> NextEventAt() const = 0;
};

// Waits by moving the fake clock to the next scripted event or the timeout.
class FakeWaiter : public platform::Waiter {
 public:
  explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}
  void Watch(const Scripted& source) { sources_.push_back(&source); }
  void WaitForInput(int timeout_ms) override;
  void Sleep(int ms) override;
  void Yield() override { ++yields; }
  // Once the script is spent, a wait that would pass this much fake time in
  // total throws ScriptExhausted instead of waiting for ever.
  int64_t idle_limit_ms = 4LL * 3600 * 1000;
  int waits = 0;
  int64_t slept_ms = 0;
  int yields = 0;
  // Called at the start of every wait and sleep: the door has flushed its
  // output, so a screen is complete.
  std::function<void()> on_wait;

 private:
  std::optional<int64_t> NextEvent() const;
  FakeClock& clock_;
  std::vector<const Scripted*> sources_;
  int64_t idle_since_ = -1;
};

// The SysOp's keyboard, in PC key codes (0 then a scan code for extended keys).
class FakeKeyboard : public platform::Keyboard, public Scripted {
 public:
  explicit FakeKeyboard(const FakeClock& clock) : clock_(clock) {}
  void Type(std::string_view keys, int64_t at_ms = 0);
  void Extended(uint8_t scan_code, int64_t at_ms = 0);
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  std::optional<int64_t> NextEventAt() const override;

 private:
  struct Key {
    int64_t at;
    uint8_t code;
  };
  const FakeClock& clock_;
  std::deque<Key> keys_;
};

}  // namespace test
