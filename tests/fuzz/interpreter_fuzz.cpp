// SPDX-License-Identifier: MIT
// The local ANSI interpreter on any bytes, whole, in chunks and byte by byte:
// the cursor stays on the screen and the escape buffer within its 255
// characters, whatever a display file holds; and the one-character entry
// given runs draws exactly what it draws one byte at a time, and keeps and
// hands back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"
#include "term/interpreter.h"

namespace {

void Check(const platform::Console& c, const term::LocalInterpreter& in) {
  if (c.CursorColumn() < 1 || c.CursorColumn() > 80) std::abort();
  if (c.CursorRow() < c.WindowTop() || c.CursorRow() > c.WindowBottom()) std::abort();
  if (in.held().EscapeBuffer.size() > 255) std::abort();
  if (in.held().AttrBg > 7) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t chunk = 1 + data[0] % 17;
  platform::Console one_by_one;
  term::LocalInterpreter one_by_one_interp;
  uint8_t one_by_one_fg = 0, one_by_one_bg = 0;
  for (int mode = 0; mode < 4; ++mode) {
    platform::Console console;
    console.SetWindow(1, 24);
    term::LocalInterpreter interp;
    uint8_t fg = 7, bg = 0;
    if (mode == 0) {
      interp.InterpretText(console, all, fg, bg);
      Check(console, interp);
    } else if (mode == 1) {
      for (size_t i = 0; i < all.size(); i += chunk) {
        interp.InterpretText(console, all.substr(i, chunk), fg, bg);
        Check(console, interp);
      }
    } else if (mode == 2) {
      for (char c : all) {
        interp.InterpretChar(console, static_cast<uint8_t>(c), fg, bg);
        Check(console, interp);
      }
      one_by_one = console;
      one_by_one_interp = interp;
      one_by_one_fg = fg;
      one_by_one_bg = bg;
    } else {
      for (size_t i = 0; i < all.size(); i += chunk) {
        interp.InterpretChars(console, all.substr(i, chunk), fg, bg);
        Check(console, interp);
      }
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
          if (!(console.At(col, row) == one_by_one.At(col, row))) std::abort();
      if (console.CursorColumn() != one_by_one.CursorColumn() ||
          console.CursorRow() != one_by_one.CursorRow() ||
          console.TextAttr() != one_by_one.TextAttr())
        std::abort();
      // And leave the same to the next call, and hand back the same colours.
      if (!(interp.held() == one_by_one_interp.held()) || fg != one_by_one_fg ||
          bg != one_by_one_bg)
        std::abort();
    }
    // Row 25 belongs to the status line: nothing the caller is shown reaches it.
    for (int col = 1; col <= 80; ++col)
      if (!(console.At(col, 25) == platform::Cell{})) std::abort();
  }
  return 0;
}
