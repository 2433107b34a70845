// SPDX-License-Identifier: MIT
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include "platform/cp437.h"

namespace test {

namespace {

// SGR colour index 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) as a PC colour.
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void CollectAnswer(const char* s, size_t len, void* user) {
  static_cast<std::string*>(user)->append(s, len);
}

// Every change of cells, scrolls included (there is no moverect handler,
// so the library reports a scroll as damage), marks its rows.
int MarkDamage(VTermRect rect, void* user) {
  auto& rows = *static_cast<uint64_t*>(user);
  for (int r = rect.start_row; r < rect.end_row && r < 64; ++r) rows |= uint64_t{1} << r;
  return 1;
}

const VTermScreenCallbacks kCallbacks = {.damage = MarkDamage,
                                         .moverect = nullptr,
                                         .movecursor = nullptr,
                                         .settermprop = nullptr,
                                         .bell = nullptr,
                                         .resize = nullptr,
                                         .sb_pushline = nullptr,
                                         .sb_popline = nullptr};

}  // namespace

struct VtermScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string answers;
  uint64_t changed_rows = ~uint64_t{0};
  ~Impl() {
    if (vt != nullptr) vterm_free(vt);
  }
};

bool VtermScreen::Available() {
  return true;
}

VtermScreen::VtermScreen(bool utf8, int rows, int cols)
    : impl_(std::make_unique<Impl>()), utf8_(utf8), rows_(rows), cols_(cols) {
  impl_->vt = vterm_new(rows, cols);
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, CollectAnswer, &impl_->answers);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_set_callbacks(impl_->screen, &kCallbacks, &impl_->changed_rows);
  vterm_screen_reset(impl_->screen, 1);
}

VtermScreen::~VtermScreen() = default;

void VtermScreen::Feed(std::string_view bytes) {
  if (utf8_) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    return;
  }
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      text.push_back(ch);
    } else {
      platform::AppendUtf8(text, platform::Cp437Glyph(b));
    }
  }
  vterm_input_write(impl_->vt, text.data(), text.size());
}

std::string VtermScreen::TakeAnswers() {
  std::string s;
  s.swap(impl_->answers);
  return s;
}

VtermScreen::CellView VtermScreen::At(int col, int row) const {
  CellView view;
  VTermScreenCell cell;
  if (vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, col - 1}, &cell) == 0) return view;
  view.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  const bool bold = cell.attrs.bold != 0;
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    view.fg = 7;
  } else {
    const int idx = cell.fg.indexed.idx;
    view.fg = kPcOfAnsi[idx & 7] + (idx >= 8 ? 8 : 0);
  }
  if (bold) view.fg |= 8;
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)) {
    view.bg = 0;
  } else {
    view.bg = kPcOfAnsi[cell.bg.indexed.idx & 7];
  }
  view.blink = cell.attrs.blink != 0;
  return view;
}

std::string VtermScreen::Row(int row) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) platform::AppendUtf8(out, At(c, row).ch);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string VtermScreen::Text() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) out.push_back('\n');
    out += Row(r);
  }
  return out;
}

uint64_t VtermScreen::TakeChangedRows() {
  const uint64_t rows = impl_->changed_rows;
  impl_->changed_rows = 0;
  return rows;
}

int VtermScreen::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}

int VtermScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

}  // namespace test
