#include "platform/console.h"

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

void Console::TextColor(int c) {
  auto fg = static_cast<uint8_t>(c & 0x0F);
  auto blink = static_cast<uint8_t>(c > 15 ? 0x80 : 0);
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | fg | blink);
  Touch();
}

void Console::TextBackground(int b) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((b & 7) << 4));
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

void Console::Write(std::string_view s) {
  for (char c : s) Write(static_cast<uint8_t>(c));
}

void Console::LineBreak() {
  Write('\r');
  Write('\n');
}

// The blanks of a clear carry the whole current attribute, as on a PC, so
// the background shows and later glyphs there need no attribute of their own.
void Console::ClrScr() {
  for (int r = top_; r <= bottom_; ++r)
    for (int c = 1; c <= kColumns; ++c) CellAt(c, r) = Cell{' ', attr_};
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
  return cells_[static_cast<size_t>((row - 1) * kColumns + (col - 1))];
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

Cell& Console::CellAt(int col, int row) {
  return cells_[static_cast<size_t>((row - 1) * kColumns + (col - 1))];
}

void Console::ScrollWindowUp() {
  for (int r = top_; r < bottom_; ++r)
    for (int c = 1; c <= kColumns; ++c) CellAt(c, r) = CellAt(c, r + 1);
  for (int c = 1; c <= kColumns; ++c) CellAt(c, bottom_) = Cell{' ', attr_};
}

void Console::NewLine() {
  if (row_ < bottom_) {
    ++row_;
  } else {
    ScrollWindowUp();
  }
}

}  // namespace platform
