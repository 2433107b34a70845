// SPDX-License-Identifier: MIT
// A display file of any bytes, shown to a caller at any emulation level:
// the display ends (or waits for a key the script does not give), and where
// nothing in the file asks for a key, the caller receives its text up to the
// first Ctrl-Z, however the pieces it is read in fall: exactly, or for an
// ANSI caller in order with the bytes that keep a VT-style terminal in step
// between them (a tab may go out as the blanks it draws).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "term/display.h"
#include "tests/support/term_harness.h"

namespace {

const test::TempDir& Scratch() {
  static const test::TempDir dir;
  return dir;
}

// Whether every byte of part stands in whole in the same order.
bool InOrderWithin(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t emulation = static_cast<uint8_t>(data[0] % 5 + 1);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = bytes.substr(0, bytes.find('\x1a'));
  const std::string name = Scratch().File("SHOW.TXT");
  Scratch().Write("SHOW.TXT", bytes);

  test::TermHarness h;
  h.term.settings.InactivityTimeout = 0;
  h.term.settings.TimeLeft = 999;
  h.waiter.idle_limit_ms = 5000;
  h.Remote(emulation);
  bool ended = false;
  try {
    if (!term::ShowDisplayFile(h.term, name)) std::abort();
    ended = true;
  } catch (const test::ScriptExhausted&) {
  } catch (const platform::ProgramExit&) {
  }
  // Without a pause point and with fewer lines than a page, no key is asked
  // for: the display ends and the text goes out as it is (then a colour reset
  // for a caller with colour).
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (text.find('\x01') == std::string::npos && lines < 23) {
    if (!ended) std::abort();
    if (h.term.IsAnsi()) {
      std::string untabbed = text;
      std::erase(untabbed, '\t');
      if (!InOrderWithin(untabbed, h.Sent())) std::abort();
    } else if (h.Sent().compare(0, text.size(), text) != 0) {
      std::abort();
    }
  }
  return 0;
}

