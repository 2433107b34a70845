// SPDX-License-Identifier: MIT
// The key reader on any bytes from the caller's line, at any times: it ends
// (the script runs out), never delivers 0, 1 or 14, and keeps the
// status line and screen valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "term/input.h"
#include "tests/support/term_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::TermHarness h;
  h.term.settings.InactivityTimeout = 0;
  h.term.settings.TimeLeft = 999;
  h.waiter.idle_limit_ms = 5000;
  int64_t at = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE && i + 1 < size) {  // a pause before the next byte
      at += data[++i] % 100;
      continue;
    }
    h.driver.Receive(std::string(1, static_cast<char>(data[i])), at);
  }
  try {
    for (size_t n = 0; n < size + 4; ++n) {
      const uint8_t k = term::GetKey(h.term);
      if (k == 0 || k == 1 || k == 14) std::abort();
    }
  } catch (const test::ScriptExhausted&) {
  } catch (const platform::ProgramExit&) {
  }
  if (h.console.CursorColumn() < 1 || h.console.CursorColumn() > 80) std::abort();
  return 0;
}
