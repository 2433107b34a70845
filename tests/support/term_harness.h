// SPDX-License-Identifier: MIT
// The terminal layer over fakes, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/port.h"
#include "platform/console.h"
#include "platform/presenter.h"
#include "platform/program.h"
#include "platform/random.h"
#include "term/terminal.h"
#include "term/terminal_state.h"
#include "tests/support/caller_screen_check.h"
#include "tests/support/fake_driver.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace test {

// Hooks that record log lines; the shutdown ends the run as ProgramExit.
class RecordingHooks : public term::DoorHooks {
 public:
  void LogWrite(std::string_view message) override { log.emplace_back(message); }
  [[noreturn]] void DoorShutdown() override;
  std::vector<std::string> log;
  int shutdowns = 0;
};

// The fakes at every edge of the terminal layer, and the terminal over
// them. The visit starts when they are built, as start-up would record it.
struct FakeTerminal {
  FakeTerminal();
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;
  FakeClock clock;
  FakeWaiter waiter{clock};
  FakeKeyboard keyboard{clock};
  FakeDriver driver{clock};
  platform::Console console;
  platform::NullPresenter presenter;
  comm::SerialPort port{driver};
  platform::Random random;
  term::Terminal term{console, keyboard, clock, waiter, presenter, port, random};

  // Takes what the caller was sent so far.
  std::string Sent() { return driver.TakeSent(); }
};

// The terminal layer over fakes. Remote by default (ANSI, a carrier, no
// local mode) so that the caller's bytes are recorded.
struct TermHarness : FakeTerminal {
  TermHarness();
  RecordingHooks hooks;
  CallerScreenCheck caller_screen{driver, waiter, term};

  // Makes the caller an ANSI (level 3) or ASCII (level 1) caller on a line.
  void Remote(uint8_t emulation = 3);
  void Local();
};

// What MoveCursor sends an ANSI caller for column col, row row.
inline std::string At(int col, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}
inline std::string Blanks(size_t n) {
  return std::string(n, ' ');
}

// What the caller reads once every CSI sequence (colours, cursor moves,
// clears) is taken out.
std::string Plain(const std::string& sent);
// The text without its colour sequences (ESC [ digits and ; m), which class
// colouring scatters through a text; other sequences stay.
std::string WithoutColours(const std::string& sent);

}  // namespace test
