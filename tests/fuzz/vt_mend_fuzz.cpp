// SPDX-License-Identifier: MIT
// Text made of what the door's screens, notes and display files hold
// (glyphs, line controls, tabs, clears, colour changes read alike and
// otherwise, cursor moves, erases, a sequence cut by a CR and taken up by
// the next), written to an ANSI caller in pieces through either entry: the
// real VT emulator's picture of the bytes the caller is sent equals the
// local screen, cell by cell, and the cursors stand together.
//
// Left out, because the mend does not follow a VT terminal there: a tab in
// column 80, a control glyph (it may stand over another glyph, or wrap on
// the last row), ESC[s (libvterm takes it for a margin setting and homes
// the cursor), an ESC with another byte (the local screen drops bold and
// blink, a VT terminal keeps them) and a sequence cut short at the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "term/output.h"
#include "tests/support/term_harness.h"
#include "tests/support/vterm_screen.h"

namespace {

// Each input byte after the first picks one.
constexpr std::string_view kPieces[] = {
    "a",
    "Z",
    " ",
    "\xdb",
    "\xb0\xb1\xb2",
    "abcdefghijklmnopqrstuvwxyz0123456789",
    "\r",
    "\n",
    "\r\n",
    "\b",
    "\r\t",
    "\x0c",
    "\x1b[0m",
    "\x1b[1;31m",
    "\x1b[0;44m",
    "\x1b[5;32m",
    "\x1b[1;5;36;41m",
    "\x1b[37m",
    "\x1b[m",
    "\x1b[39m",
    "\x1b[22m",
    "\x1b[100m",
    "\x1b[2m",
    "\x1b[2J",
    "\x1b[0;2J",
    "\x1b[1;31J",
    "\x1b[J",
    "\x1b[H",
    "\x1b[5;10H",
    "\x1b[12;40f",
    "\x1b[24;80H",
    "\x1b[3A",
    "\x1b[B",
    "\x1b[5C",
    "\x1b[80C",
    "\x1b[0C",
    "\x1b[2D",
    "\x1b[30A",
    "\x1b[u",
    "\x1b[K",
    "\x1b[1K",
    "\x1b[2K",
    "\x1b[k",
    "\x1b[1\r\x1b[31m",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!test::VtermScreen::Available() || size < 1) return 0;
  const bool text_entry = (data[0] & 1) != 0;
  const size_t cut = 1 + data[0] / 2 % 64;
  std::string text;
  for (size_t i = 1; i < size; ++i) text += kPieces[data[i] % std::size(kPieces)];

  test::FakeTerminal f;
  f.term.settings.Emulation = 3;
  f.term.settings.LocalMode = false;
  f.term.settings.BaudRate = 38400;
  f.term.out.LocalAnsi = true;
  f.console.SetWindow(1, 24);
  term::ClearScreen(f.term);
  for (size_t at = 0; at < text.size(); at += cut) {
    const std::string_view piece = std::string_view(text).substr(at, cut);
    if (text_entry) {
      term::WriteText(f.term, piece);
    } else {
      term::WriteChars(f.term, piece);
    }
  }
  test::VtermScreen caller;
  caller.Feed(f.Sent());
  const std::string differences = test::ScreenDifferences(caller, f.console, true);
  if (!differences.empty()) {
    std::fprintf(stderr, "%s\ncaller:\n%s\nlocal:\n%s\n", differences.c_str(),
                 caller.Text().c_str(), platform::Cp437ToUtf8(f.console.Text(1, 24)).c_str());
    std::abort();
  }
  return 0;
}
