// SPDX-License-Identifier: MIT
#include "tests/support/vt_screen.h"

#include <cstdlib>
#include <vector>

#include "platform/cp437.h"

namespace test {

void VtScreen::Clear() {
  // The cursor and the current colour stay; the form feed case in Feed homes the cursor itself.
  cells_.fill(U' ');
  fg_.fill(7);
}

void VtScreen::LineFeed() {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  // Going from the top down reads row r + 1 before it is overwritten.
  for (int r = 0; r < kRows - 1; ++r)
    for (int c = 0; c < kCols; ++c) {
      cells_[Index(c, r)] = cells_[Index(c, r + 1)];
      fg_[Index(c, r)] = fg_[Index(c, r + 1)];
    }
  for (int c = 0; c < kCols; ++c) cells_[Index(c, kRows - 1)] = U' ';
}

void VtScreen::Put(char32_t cp) {
  // The wrap waits for the next character: after the 80th, col_ rests at 80, so filling the last
  // cell of row 25 does not scroll by itself.
  if (col_ >= kCols) {
    col_ = 0;
    LineFeed();
  }
  cells_[Index(col_, row_)] = cp;
  fg_[Index(col_, row_)] = cur_fg_ + (bold_ ? 8 : 0);
  ++col_;
}

void VtScreen::Csi(char f) {
  std::vector<int> p;
  bool priv = !params_.empty() && params_[0] == '?';
  std::string body = priv ? params_.substr(1) : params_;
  size_t i = 0;
  // The <= lets an empty last field count: "" gives {-1} and "5;" gives {5, -1}, where -1 means
  // left out.
  while (i <= body.size()) {
    size_t j = body.find(';', i);
    if (j == std::string::npos) j = body.size();
    p.push_back(j > i ? std::atoi(body.substr(i, j - i).c_str()) : -1);
    i = j + 1;
  }
  // Zero and left-out values take the default, so ";5" with H means row 1, column 5.
  auto arg = [&](size_t k, int def) { return k < p.size() && p[k] > 0 ? p[k] : def; };
  switch (f) {
    case 'H':
    case 'f':
      // Positions outside the screen stop at its edge: 30;90 becomes row_ 24, col_ 79.
      row_ = std::min(kRows, arg(0, 1)) - 1;
      col_ = std::min(kCols, arg(1, 1)) - 1;
      break;
    case 'A':
      row_ = std::max(0, row_ - arg(0, 1));
      break;
    case 'B':
      row_ = std::min(kRows - 1, row_ + arg(0, 1));
      break;
    case 'C':
      col_ = std::min(kCols - 1, col_ + arg(0, 1));
      break;
    case 'D':
      col_ = std::max(0, col_ - arg(0, 1));
      break;
    case 'G':
      col_ = std::min(kCols, arg(0, 1)) - 1;
      break;
    case 'J':
      // Mode 2 clears the whole screen without moving the cursor; mode 0 or none clears from the
      // cursor to the end.
      if (arg(0, 0) == 2 || p.empty() || p[0] <= 0) {
        if (arg(0, 0) == 2) {
          Clear();
        } else {
          for (int c = col_; c < kCols; ++c) cells_[Index(c, row_)] = U' ';
          for (int r = row_ + 1; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) cells_[Index(c, r)] = U' ';
        }
      }
      break;
    case 'K':
      for (int c = col_; c < kCols; ++c) cells_[Index(c, row_)] = U' ';
      break;
    case 'm':
      // Codes apply in order: 0;1;34 resets, sets bold and then colour 4, which Put stores as 12.
      // Background codes match no branch.
      for (int v : p) {
        if (v <= 0) {
          cur_fg_ = 7;
          bold_ = false;
        } else if (v == 1) {
          bold_ = true;
        } else if (v == 22) {
          bold_ = false;
        } else if (v >= 30 && v <= 37) {
          cur_fg_ = v - 30;
        } else if (v >= 90 && v <= 97) {
          cur_fg_ = v - 90;
          bold_ = true;
        }
      }
      break;
    case 'h':
    case 'l':
      if (priv && arg(0, 0) == 25) cursor_visible_ = (f == 'h');
      break;
    default:
      break;
  }
}

void VtScreen::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    if (state_ == 1) {
      if (b == '[') {
        state_ = 2;
        params_.clear();
      } else {
        // An escape without "[" is dropped together with the byte after it.
        state_ = 0;
      }
      continue;
    }
    if (state_ == 2) {
      if ((b >= '0' && b <= '9') || b == ';' || b == '?') {
        // Past 64 characters parameters are dropped, but the sequence still ends at its final
        // byte.
        if (params_.size() < 64) params_.push_back(static_cast<char>(b));
      } else {
        state_ = 0;
        Csi(static_cast<char>(b));
      }
      continue;
    }
    if (utf8_ && u8_left_ > 0 && (b & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: C2 BB gives 2, then 2 * 64 + 59 = 187, which is
      // U+00BB.
      u8_cp_ = (u8_cp_ << 6) | (b & 0x3F);
      if (--u8_left_ == 0) Put(u8_cp_);
      continue;
    }
    // Another byte in the middle of a character abandons it, and nothing is drawn for it.
    u8_left_ = 0;
    switch (b) {
      case 27:
        state_ = 1;
        continue;
      case '\r':
        col_ = 0;
        continue;
      case '\n':
        LineFeed();
        continue;
      case 8:
        if (col_ > 0) --col_;
        continue;
      case 7:
        continue;
      case 12:
        Clear();
        row_ = col_ = 0;
        continue;
      default:
        break;
    }
    if (utf8_ && b >= 0x80) {
      if ((b & 0xE0) == 0xC0) {
        u8_cp_ = b & 0x1F;
        u8_left_ = 1;
      } else if ((b & 0xF0) == 0xE0) {
        u8_cp_ = b & 0x0F;
        u8_left_ = 2;
      } else if ((b & 0xF8) == 0xF0) {
        u8_cp_ = b & 0x07;
        u8_left_ = 3;
      }
      // A stray continuation byte matches no lead pattern and is skipped.
      continue;
    }
    if (b < 0x20) continue;
    Put(utf8_ ? char32_t{b} : platform::Cp437Glyph(b));
  }
}

std::string VtScreen::Row(int row) const {
  std::string out;
  // On a blank row last ends at -1 and the result is empty.
  int last = kCols - 1;
  while (last >= 0 && cells_[Index(last, row - 1)] == U' ') --last;
  for (int c = 0; c <= last; ++c) platform::AppendUtf8(out, cells_[Index(c, row - 1)]);
  return out;
}

std::string VtScreen::Text() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    out += Row(r);
    if (r < kRows) out += '\n';
  }
  return out;
}

}  // namespace test
