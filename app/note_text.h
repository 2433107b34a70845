// SPDX-License-Identifier: MIT
// Character rules the two note editors share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// Characters a note line may hold: printable CP437 without DEL and 255.
inline bool IsAccepted(uint8_t c) {
  return (c >= 32 && c <= 126) || (c >= 128 && c <= 254);
}

// What a line may begin with; a colour code counts as text.
inline bool MayStartLine(uint8_t c) {
  return c == '/' || c == '`' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// Where word wrap may break a line.
inline bool IsWordBreak(char c) {
  return c == ' ' || c == '-' || c == '.' || c == '/';
}

inline uint8_t Upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

inline void TrimTrailingBlanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

inline std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace app
