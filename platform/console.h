// SPDX-License-Identifier: MIT
// The local console: an in-memory 80 x 25 PC text screen.
//
// Everything the SysOp sees is drawn here first; a presenter paints it onto a
// real terminal when there is one. Cells hold CP437 bytes and PC attributes
// (foreground 0-15 in the low nibble, background 0-7 in bits 4-6, blink in
// bit 7), so tests can read exactly what the local screen shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kDefaultVideoMode = 3;  // 80 x 25 colour text

  Console();

  // Text window: rows top..bottom of the screen (1-based), always all 80
  // columns. Cursor positions below are relative to the window. Setting the
  // window homes the cursor, as a PC console does.
  void SetWindow(int top, int bottom);
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }

  // Cursor inside the window, 1-based; positions outside it are ignored.
  void GotoXY(int col, int row);
  int WhereX() const { return col_; }
  int WhereY() const { return row_ - top_ + 1; }
  // Absolute screen position of the cursor (row 1..25).
  int CursorColumn() const { return col_; }
  int CursorRow() const { return row_; }

  // Text colour 0-15; a value above 15 means blinking colour c mod 16.
  void TextColor(int c) {
    const auto fg = static_cast<uint8_t>(c & 0x0F);
    const auto blink = static_cast<uint8_t>(c > 15 ? 0x80 : 0);
    attr_ = static_cast<uint8_t>((attr_ & 0x70) | fg | blink);
    Touch();
  }
  // Background 0-7 (higher values keep their low three bits).
  void TextBackground(int b) {
    attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((b & 7) << 4));
    Touch();
  }
  uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(uint8_t attr) { attr_ = attr; }

  // Writes one byte: CR (column 1), LF (down one row, column kept), BS (left,
  // not past column 1, nothing erased) and BEL (counted) are acted on, every
  // other byte is a glyph. Writing column 80 wraps to the next row at once; a
  // line feed or wrap on the window's last row scrolls the window.
  void Write(uint8_t c);
  void Write(std::string_view s);
  // Writes the bytes at the start of s as glyphs, the way Write would, up
  // to the first byte below 32 or DEL or the end of the cursor's row (the
  // glyph in column 80 moves the cursor on, as Write does), and says how
  // many that was: the fast path for text that something else reads for
  // control bytes of its own.
  // Inline: display files call it for every few glyphs between their
  // colour changes.
  size_t WriteGlyphs(std::string_view s) {
    const auto room = static_cast<size_t>(kColumns - col_ + 1);
    const size_t most = s.size() < room ? s.size() : room;
    const auto* from = reinterpret_cast<const uint8_t*>(s.data());
    // The attribute is read once: a cell is bytes, and a store of bytes
    // could change it for all the compiler knows.
    const uint8_t attr = attr_;
    Cell* const cells = &CellAt(col_, row_);
    size_t n = 0;
    for (; n < most; ++n) {
      const uint8_t c = from[n];
      if (c < ' ' || c == 0x7F) break;
      cells[n] = Cell{c, attr};
    }
    if (n == 0) return 0;
    col_ += static_cast<int>(n);
    if (col_ > kColumns) {
      col_ = 1;
      NewLine();
    }
    Touch();
    return n;
  }
  // CR LF.
  void LineBreak();

  // Clears the window with blanks in the current attribute (so the current
  // background shows); cursor to 1, 1.
  void ClrScr();
  // Clears from the cursor to the window's right edge.
  void ClrEol();

  void SetCursorVisible(bool visible);
  bool CursorVisible() const { return cursor_visible_; }

  int VideoMode() const { return video_mode_; }
  // Like a BIOS mode switch: whole screen as the window, attribute 7, screen
  // cleared, cursor home. The layout stays 80 x 25 whatever the number.
  void SetVideoMode(int mode);

  // Absolute cell access, column 1..80, row 1..25.
  const Cell& At(int col, int row) const;
  // The CP437 bytes of one screen row (80 characters).
  std::string RowText(int row) const;
  // Rows top..bottom joined by '\n', trailing blanks of each row removed: a
  // compact view for tests.
  std::string Text(int top = 1, int bottom = kRows) const;

  // Bumped on every change, so a presenter knows when to paint.
  uint64_t Generation() const { return generation_; }
  // Bells written so far (a presenter rings the terminal's bell for each).
  unsigned BellCount() const { return bells_; }

 private:
  Cell& CellAt(int col, int row) {
    return cells_[static_cast<size_t>(rows_[static_cast<size_t>(row - 1)] * kColumns + (col - 1))];
  }
  void ScrollWindowUp();
  void NewLine();
  void Touch() { ++generation_; }

  // Row r of the screen is stored at rows_[r - 1]: scrolling the window
  // turns this table, not the cells.
  std::array<Cell, kColumns * kRows> cells_{};
  std::array<uint8_t, kRows> rows_ = [] {
    std::array<uint8_t, kRows> rows{};
    for (int r = 0; r < kRows; ++r) rows[static_cast<size_t>(r)] = static_cast<uint8_t>(r);
    return rows;
  }();
  int top_ = 1;
  int bottom_ = kRows;
  int col_ = 1;
  int row_ = 1;  // absolute
  uint8_t attr_ = 0x07;
  bool cursor_visible_ = true;
  int video_mode_ = kDefaultVideoMode;
  uint64_t generation_ = 0;
  unsigned bells_ = 0;
};

}  // namespace platform
