// SPDX-License-Identifier: MIT
// A small terminal screen for end-to-end tests: feeds the bytes a program
// wrote to its terminal and keeps the 80 x 25 characters they leave, so a
// test can look at the screen the way a person would.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace test {

class VtScreen {
 public:
  // utf8: the program writes UTF-8 (the local presenter); otherwise CP437
  // bytes (what a caller's terminal receives).
  explicit VtScreen(bool utf8 = true) : utf8_(utf8) { Clear(); }
  void Feed(std::string_view bytes);
  // Row 1..25 as UTF-8 text, trailing blanks removed.
  std::string Row(int row) const;
  // All rows joined by '\n'.
  std::string Text() const;
  bool Contains(std::string_view utf8_text) const {
    return Text().find(utf8_text) != std::string::npos;
  }
  int cursor_col() const { return col_ + 1; }
  int cursor_row() const { return row_ + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  // SGR foreground colour index (0-7, +8 when bold/bright) of a cell.
  int ForegroundAt(int col, int row) const { return fg_[Index(col - 1, row - 1)]; }

 private:
  static constexpr int kCols = 80, kRows = 25;
  static size_t Index(int c, int r) { return static_cast<size_t>(r * kCols + c); }
  void Clear();
  void Put(char32_t cp);
  void Csi(char final_byte);
  void LineFeed();

  bool utf8_;
  std::array<char32_t, kCols * kRows> cells_{};
  std::array<int, kCols * kRows> fg_{};
  int col_ = 0, row_ = 0;
  int cur_fg_ = 7;
  bool bold_ = false;
  bool cursor_visible_ = true;
  int state_ = 0;  // 0 text, 1 after ESC, 2 in CSI
  std::string params_;
  uint32_t u8_cp_ = 0;
  int u8_left_ = 0;
};

}  // namespace test
