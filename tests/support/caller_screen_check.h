// SPDX-License-Identifier: MIT
// A whole visit over fakes, watched from the caller's side: every byte the
// caller is sent is drawn by a real VT-style emulator, and at every wait of
// the door (the moments a person would see a finished screen) the caller's
// rows 1-24 must equal the local screen's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "term/terminal.h"
#include "tests/support/fake_driver.h"
#include "tests/support/fakes.h"
#include "tests/support/vterm_screen.h"

namespace test {

class CallerScreenCheck {
 public:
  CallerScreenCheck(FakeDriver& driver, FakeWaiter& waiter, term::Terminal& term);
  // Draws what arrived since the last step and compares, when the caller is
  // an ANSI caller on a line whose screen the local console mirrors.
  void Step();
  int compared() const { return compared_; }
  const VtermScreen& caller() const { return screen_; }

 private:
  term::Terminal& term_;
  VtermScreen screen_;
  std::string pending_;
  int compared_ = 0;
  uint64_t compared_generation_ = 0;
  // The local rows as they were at the last comparison.
  std::array<platform::Cell, platform::Console::kColumns * platform::Console::kRows> last_local_{};
  bool reported_ = false;
  bool cleared_ = false;
};

}  // namespace test
