// SPDX-License-Identifier: MIT
// Where bytes of one's own may go into output written for a terminal by
// somebody else. The output arrives in pieces cut anywhere, also inside an
// escape sequence or a UTF-8 character; bytes put there would become part of
// it and the terminal would draw both wrongly. Pure: pieces in, places out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Follows the output across its pieces: escape sequences (CSI, the strings
// that end at ST or BEL, and the short ones), and UTF-8 characters.
class TerminalStream {
 public:
  static constexpr size_t kNone = std::string_view::npos;

  // Reads the next piece. Where in it (0 to its size) the first whole
  // picture after a clear of the whole screen (CSI 2 J) may be joined: the
  // last place in the piece after its last clear that lies between whole
  // sequences and characters; kNone when no clear ends in this piece.
  size_t PlaceAfterClear(std::string_view piece);
  // Whether the output so far ends between whole sequences and characters.
  bool Between() const { return state_ == State::kText && utf8_left_ == 0; }

 private:
  enum class State : uint8_t { kText, kEscape, kCsi, kString, kStringEscape };
  // Takes one byte; true when it ended a clear of the whole screen.
  bool Take(uint8_t b);
  void TakeInEscape(uint8_t b);
  bool TakeInCsi(uint8_t b);
  void TakeInText(uint8_t b);

  State state_ = State::kText;
  size_t utf8_left_ = 0;  // continuation bytes the character still needs
  // The CSI under way: whether it is still "2" (nothing else, no
  // intermediates) so far, and how many parameter bytes it has.
  bool csi_is_two_ = false;
  size_t csi_length_ = 0;
};

}  // namespace platform
