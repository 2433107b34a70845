// SPDX-License-Identifier: MIT
// Where the caller's screen and the local one differ.
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "tests/support/vterm_screen.h"

namespace test {

namespace {

bool Blank(char32_t ch) {
  return ch == U' ' || ch == 0x00A0;
}

bool IsControlGlyph(char32_t ch) {
  if (ch == platform::kCp437House) return true;
  for (size_t b = 1; b < platform::kCp437Low.size(); ++b)
    if (platform::kCp437Low[b] == ch) return true;
  return false;
}

std::string Glyphs(const platform::Console& local, int row) {
  std::string text = platform::Cp437ToUtf8(local.RowText(row));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

namespace {

using CellAt = std::function<VtermScreen::CellView(int col, int row)>;

std::string Differences(const VtermScreen& caller, const CellAt& local,
                        const std::function<std::string(int row)>& local_row, uint64_t rows) {
  // The chat's reminder on the SysOp's side only.
  std::string reminder;
  for (int col = 69; col <= 79; ++col) platform::AppendUtf8(reminder, local(col, 18).ch);
  const bool chat_reminder = reminder == "[ESC] exits";
  std::string report;
  int shown = 0;
  for (int row = 1; row <= caller.rows(); ++row) {
    if (row <= 64 && ((rows >> (row - 1)) & 1U) == 0) continue;
    for (int col = 1; col <= platform::Console::kColumns; ++col) {
      if (chat_reminder && row == 18 && col >= 69 && col <= 79) continue;
      const VtermScreen::CellView c = caller.At(col, row);
      const VtermScreen::CellView l = local(col, row);
      // A control byte shows as a glyph on a PC screen and as nothing on a
      // VT terminal; the door keeps the cursor in step, the glyph is lost.
      if (IsControlGlyph(l.ch) && Blank(c.ch)) continue;
      const bool visible = !Blank(l.ch);
      std::string what;
      if (c.ch != l.ch && !(Blank(c.ch) && Blank(l.ch))) {
        what = "glyph";
      } else if (c.bg != l.bg) {
        what = "background";
      } else if (visible && c.fg != l.fg) {
        what = "foreground";
      } else if (visible && c.blink != l.blink) {
        what = "blink";
      }
      if (what.empty()) continue;
      if (shown++ < 3) {
        report += "column " + std::to_string(col) + " row " + std::to_string(row) + ": " + what +
                  " caller U+" + std::to_string(static_cast<uint32_t>(c.ch)) + " fg " +
                  std::to_string(c.fg) + " bg " + std::to_string(c.bg) + (c.blink ? " blink" : "") +
                  ", local U+" + std::to_string(static_cast<uint32_t>(l.ch)) + " fg " +
                  std::to_string(l.fg) + " bg " + std::to_string(l.bg) + (l.blink ? " blink" : "") +
                  "\n";
        report += "  caller row: |" + caller.Row(row) + "|\n";
        report += "  local row:  |" + local_row(row) + "|\n";
      }
      break;  // one difference per row is enough to read
    }
  }
  return report;
}

}  // namespace

std::string ScreenDifferences(const VtermScreen& caller, const platform::Console& local,
                              bool check_cursor, uint64_t rows) {
  std::string report = Differences(
      caller,
      [&](int col, int row) {
        const platform::Cell& cell = local.At(col, row);
        VtermScreen::CellView view;
        view.ch = platform::Cp437Glyph(cell.ch);
        view.fg = cell.attr & 0x0F;
        view.bg = (cell.attr >> 4) & 0x07;
        view.blink = (cell.attr & 0x80) != 0;
        return view;
      },
      [&](int row) { return Glyphs(local, row); }, rows);
  if (check_cursor && local.CursorRow() <= caller.rows() &&
      (caller.cursor_col() != local.CursorColumn() || caller.cursor_row() != local.CursorRow())) {
    report += "cursor: caller " + std::to_string(caller.cursor_col()) + "," +
              std::to_string(caller.cursor_row()) + ", local " +
              std::to_string(local.CursorColumn()) + "," + std::to_string(local.CursorRow()) + "\n";
  }
  return report;
}

std::string ScreenDifferences(const VtermScreen& caller, const VtermScreen& local) {
  return Differences(
      caller, [&](int col, int row) { return local.At(col, row); },
      [&](int row) { return local.Row(row); }, ~uint64_t{0});
}

}  // namespace test
