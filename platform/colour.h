// SPDX-License-Identifier: MIT
// The sixteen colours of the PC text screen by their numbers: foregrounds
// 0 to 15, backgrounds 0 to 7 (16 and up blink).
#pragma once

#include <cstdint>

namespace platform::colour {

inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kBlue = 1;
inline constexpr uint8_t kGreen = 2;
inline constexpr uint8_t kCyan = 3;
inline constexpr uint8_t kRed = 4;
inline constexpr uint8_t kMagenta = 5;
inline constexpr uint8_t kBrown = 6;
inline constexpr uint8_t kLightGrey = 7;
inline constexpr uint8_t kDarkGrey = 8;
inline constexpr uint8_t kLightBlue = 9;
inline constexpr uint8_t kLightGreen = 10;
inline constexpr uint8_t kLightCyan = 11;
inline constexpr uint8_t kLightRed = 12;
inline constexpr uint8_t kLightMagenta = 13;
inline constexpr uint8_t kYellow = 14;
inline constexpr uint8_t kWhite = 15;

// A text attribute: background in the high nibble, foreground in the low.
constexpr uint8_t Attribute(uint8_t fg, uint8_t bg) {
  return static_cast<uint8_t>(bg << 4 | fg);
}

}  // namespace platform::colour
