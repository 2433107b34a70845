// SPDX-License-Identifier: MIT
// Built instead of vterm_screen.cpp when libvterm is not installed: the
// screen stays blank and the tests that need it skip.
#include "tests/support/vterm_screen.h"

namespace test {

struct VtermScreen::Impl {};

bool VtermScreen::Available() {
  return false;
}
VtermScreen::VtermScreen(bool utf8, int rows, int cols) : utf8_(utf8), rows_(rows), cols_(cols) {}
VtermScreen::~VtermScreen() = default;
void VtermScreen::Feed(std::string_view) {}
std::string VtermScreen::TakeAnswers() {
  return {};
}
VtermScreen::CellView VtermScreen::At(int, int) const {
  return {};
}
std::string VtermScreen::Row(int) const {
  return {};
}
std::string VtermScreen::Text() const {
  return {};
}
uint64_t VtermScreen::TakeChangedRows() {
  return 0;
}
int VtermScreen::cursor_col() const {
  return 1;
}
int VtermScreen::cursor_row() const {
  return 1;
}

}  // namespace test
