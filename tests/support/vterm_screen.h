// SPDX-License-Identifier: MIT
// The caller's terminal as a real VT-style emulator draws it (libvterm, the
// same screen rules as xterm), so tests can hold the caller's screen against
// the local console cell by cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace test {

class VtermScreen {
 public:
  // False when the suite was built without libvterm: tests that need the
  // real emulator skip.
  static bool Available();

  // utf8: the caller's terminal reads UTF-8; otherwise each byte is a CP437
  // character (controls stay controls), as on a BBS client's terminal.
  explicit VtermScreen(bool utf8 = false, int rows = 24, int cols = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  // What the terminal answered so far (cursor position reports), taken.
  std::string TakeAnswers();

  // One cell as a PC screen would hold it: the glyph and the PC colours.
  struct CellView {
    char32_t ch = U' ';
    int fg = 7;  // 0-15, bold counted as bright
    int bg = 0;  // 0-7
    bool blink = false;
  };
  CellView At(int col, int row) const;  // 1-based
  // Row 1..rows as UTF-8 text, trailing blanks removed.
  std::string Row(int row) const;
  std::string Text() const;
  // Rows (bit row-1) whose cells changed since the last call, taken.
  uint64_t TakeChangedRows();
  int cursor_col() const;
  int cursor_row() const;
  int rows() const { return rows_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  // Without libvterm the screen never looks at these.
  [[maybe_unused]] bool utf8_;
  int rows_;
  [[maybe_unused]] int cols_;
};

// Where the caller's rows 1..rows differ from the console's (glyphs, the
// background of every cell, the foreground and blink of visible glyphs) or
// the cursors stand apart; empty when they agree.
// rows: the rows to look at (bit row-1), all unless given.
std::string ScreenDifferences(const VtermScreen& caller, const platform::Console& local,
                              bool check_cursor = true, uint64_t rows = ~uint64_t{0});
// The same against the SysOp's terminal as a second emulator drew it (rows
// 1..caller's rows; the cursor is not compared).
std::string ScreenDifferences(const VtermScreen& caller, const VtermScreen& local);

}  // namespace test
