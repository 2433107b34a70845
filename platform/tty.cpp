// SPDX-License-Identifier: MIT
// The picture of the console as the bytes that bring an ANSI terminal up to
// date: shared by the local terminal and the attached SysOp's.
#include <string>

#include "platform/cp437.h"
#include "platform/tty.h"

namespace platform {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI colour index.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

}  // namespace

void TtyPresenter::MoveTo(std::string& out, int col, int row) {
  if (term_col_ == col && term_row_ == row) return;
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
  term_col_ = col;
  term_row_ = row;
}

// Every colour is given explicitly, never the terminal's defaults, so the
// picture looks the same whatever colours the SysOp's terminal uses.
void TtyPresenter::SetAttr(std::string& out, uint8_t attr) {
  if (term_attr_ == attr) return;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  AppendNumber(out, fg < 8 ? 30 + kAnsiOfPc[fg] : 90 + kAnsiOfPc[fg - 8]);
  out += ';';
  AppendNumber(out, 40 + kAnsiOfPc[bg]);
  out += 'm';
  term_attr_ = attr;
}

std::string TtyPresenter::Update(const Console& console) {
  std::string out;
  if (valid_ && console.Generation() == generation_ && console.BellCount() == bells_) return out;

  std::string cells;
  if (!valid_) {
    // The terminal's picture is unknown: start from a clean one.
    cells += "\x1b[0m\x1b[2J";
    term_attr_ = -1;
    term_col_ = term_row_ = 0;
  }
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int col = 1; col <= Console::kColumns; ++col) {
      const Cell& cell = console.At(col, row);
      Cell& seen = shadow_[static_cast<size_t>((row - 1) * Console::kColumns + (col - 1))];
      if (valid_ && seen == cell) continue;
      MoveTo(cells, col, row);
      SetAttr(cells, cell.attr);
      AppendUtf8(cells, Cp437Glyph(cell.ch));
      seen = cell;
      // After the last column the terminal's cursor waits to wrap; where it
      // goes next depends on the terminal, so it is placed afresh.
      if (col == Console::kColumns) {
        term_col_ = term_row_ = 0;
      } else {
        ++term_col_;
      }
    }
  }
  valid_ = true;

  if (!cells.empty()) {
    // Hidden while drawing, so it does not flicker across the screen.
    if (term_cursor_visible_) {
      out += "\x1b[?25l";
      term_cursor_visible_ = false;
    }
    out += cells;
  }
  if (console.CursorVisible()) {
    MoveTo(out, console.CursorColumn(), console.CursorRow());
    if (!term_cursor_visible_) {
      out += "\x1b[?25h";
      term_cursor_visible_ = true;
    }
  } else if (term_cursor_visible_) {
    out += "\x1b[?25l";
    term_cursor_visible_ = false;
  }
  if (console.BellCount() > bells_) out.append(console.BellCount() - bells_, '\a');

  bells_ = console.BellCount();
  generation_ = console.Generation();
  if (!out.empty()) painted_ = true;
  return out;
}

int TtyKeyboard::DeadlineMs() const {
  auto at = decoder_.Deadline();
  if (!at) return -1;
  int64_t left = *at - clock_.MonotonicMs();
  if (left < 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

PollWaiter::Source TtyKeyboard::WaitSource() {
  return PollWaiter::Source{
      [this] { return PollFd(); },
      [this] { return Pending(); },
      [this] { return DeadlineMs(); },
  };
}

}  // namespace platform
