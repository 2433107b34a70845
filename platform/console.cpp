// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr Cell kOffScreen{};

}  // namespace

Console::Console() = default;

void Console::SetWindow(int top, int bottom) {
  // A PC console ignores a window that does not fit the screen.
  if (top < 1 || bottom > kRows || top > bottom) return;
  top_ = top;
  bottom_ = bottom;
  col_ = 1;
  row_ = top_;
  Touch();
}

void Console::GotoXY(int col, int row) {
  if (col < 1 || col > kColumns || row < 1 || row > bottom_ - top_ + 1) return;
  col_ = col;
  row_ = top_ + row - 1;
  Touch();
}

void Console::Write(uint8_t c) {
  switch (c) {
    case '\r':
      col_ = 1;
      break;
    case '\n':
      // A line feed moves down only; the column stays, as on a PC console.
      NewLine();
      break;
    case '\b':
      if (col_ > 1) --col_;
      break;
    case '\a':
      ++bells_;
      break;
    default:
      CellAt(col_, row_) = Cell{c, attr_};
      if (++col_ > kColumns) {
        col_ = 1;
        NewLine();
      }
      break;
  }
  Touch();
}

namespace {

// The bytes Write acts on rather than showing as glyphs: BEL, BS, LF, CR.
bool IsControl(uint8_t c) {
  constexpr unsigned kControls = 1U << '\a' | 1U << '\b' | 1U << '\n' | 1U << '\r';
  return c <= '\r' && ((kControls >> c) & 1U) != 0;
}

}  // namespace

// Runs of glyphs are stored a row at a time; the control bytes between them
// take the one-byte path. The result is the same as writing byte by byte.
void Console::Write(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t* const end = p + s.size();
  while (p != end) {
    if (IsControl(*p)) {
      Write(*p++);
      continue;
    }
    const uint8_t* run_end = p;
    const auto room = static_cast<size_t>(kColumns - col_ + 1);
    while (run_end != end && static_cast<size_t>(run_end - p) < room && !IsControl(*run_end))
      ++run_end;
    Cell* cell = &CellAt(col_, row_);
    for (const uint8_t* q = p; q != run_end; ++q) *cell++ = Cell{*q, attr_};
    col_ += static_cast<int>(run_end - p);
    if (col_ > kColumns) {
      col_ = 1;
      NewLine();
    }
    p = run_end;
    Touch();
  }
}

void Console::LineBreak() {
  Write('\r');
  Write('\n');
}

// The blanks of a clear carry the whole current attribute, as on a PC, so
// the background shows and later glyphs there need no attribute of their own.
void Console::ClrScr() {
  for (int r = top_; r <= bottom_; ++r) {
    Cell* const row = &CellAt(1, r);
    std::fill(row, row + kColumns, Cell{' ', attr_});
  }
  col_ = 1;
  row_ = top_;
  Touch();
}

void Console::ClrEol() {
  for (int c = col_; c <= kColumns; ++c) CellAt(c, row_) = Cell{' ', attr_};
  Touch();
}

void Console::SetCursorVisible(bool visible) {
  cursor_visible_ = visible;
  Touch();
}

// Switching the text mode resets the screen the way the BIOS does: whole
// screen as the window, normal attribute, cleared, cursor home. Only the
// 80 x 25 layout exists here, so the mode number is kept for the caller.
void Console::SetVideoMode(int mode) {
  video_mode_ = mode;
  top_ = 1;
  bottom_ = kRows;
  attr_ = 0x07;
  ClrScr();
}

const Cell& Console::At(int col, int row) const {
  if (col < 1 || col > kColumns || row < 1 || row > kRows) return kOffScreen;
  return cells_[static_cast<size_t>(rows_[static_cast<size_t>(row - 1)] * kColumns + (col - 1))];
}

std::string Console::RowText(int row) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  out.reserve(kColumns);
  for (int c = 1; c <= kColumns; ++c) out.push_back(static_cast<char>(At(c, row).ch));
  return out;
}

std::string Console::Text(int top, int bottom) const {
  if (top < 1) top = 1;
  if (bottom > kRows) bottom = kRows;
  std::string out;
  for (int r = top; r <= bottom; ++r) {
    std::string line = RowText(r);
    line.erase(line.find_last_not_of(' ') + 1);
    if (r > top) out.push_back('\n');
    out += line;
  }
  return out;
}

// The window spans whole rows: its top row's storage becomes the new, blank
// bottom row and the rows between move up by one in the table.
void Console::ScrollWindowUp() {
  uint8_t* const rows = rows_.data() + (top_ - 1);
  const uint8_t top_storage = rows[0];
  std::memmove(rows, rows + 1, static_cast<size_t>(bottom_ - top_));
  rows[bottom_ - top_] = top_storage;
  Cell* const bottom = &CellAt(1, bottom_);
  std::fill(bottom, bottom + kColumns, Cell{' ', attr_});
}

void Console::NewLine() {
  if (row_ < bottom_) {
    ++row_;
  } else {
    ScrollWindowUp();
  }
}

}  // namespace platform
