// SPDX-License-Identifier: MIT
// The shape of the control sequences terminals send for keys and replies:
// ESC, an introducer ('[', or 'O' for the keypad's keys), parameter and
// intermediate bytes (0x20 to 0x3F), and one final byte (0x40 to 0x7E). Any
// other byte breaks a sequence off and counts on its own. Both lines that
// bring keys read sequences by this one rule: the SysOp's terminal
// (KeyDecoder) and the caller's (the key reader of term/, with its
// swallowing of a terminal's replies); what a finished sequence means is
// each line's own table (the cursor letters they share are
// scan::CursorLetter, platform/keyboard.h). Pure: bytes in, what they make out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint8_t kEscByte = 27;

// A byte that ends a sequence (0x40 to 0x7E).
bool IsFinalByte(uint8_t byte);

// One sequence, read a byte at a time after its ESC and introducer.
class ControlSequence {
 public:
  // Parameter and intermediate bytes kept; a longer run is a stranger's
  // noise, only followed to its end (and then meaning nothing).
  static constexpr size_t kLongestKept = 14;

  enum class Step {
    kGoesOn,     // a parameter or intermediate byte
    kEnded,      // the final byte: the sequence is whole
    kBrokenOff,  // a byte no sequence holds: it is not the sequence's
  };

  explicit ControlSequence(uint8_t introducer = '[') : introducer_(introducer) {}

  Step Add(uint8_t byte);

  uint8_t Introducer() const { return introducer_; }
  // The parameter and intermediate bytes so far: how many, and the kept ones.
  size_t Length() const { return length_; }
  std::string_view Parameters() const { return parameters_; }
  bool Overflowed() const { return length_ > kLongestKept; }
  // After kEnded.
  uint8_t Final() const { return final_; }
  // The number the parameters begin with ("1;5" gives 1); -1 when none.
  int FirstNumber() const;

 private:
  uint8_t introducer_;
  std::string parameters_;
  size_t length_ = 0;
  uint8_t final_ = 0;
};

}  // namespace platform
