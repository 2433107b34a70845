// SPDX-License-Identifier: MIT
// The exact bytes of "More?" paging: the prompt, its erasure, and numbered
// lines to fill a display file with.
#pragma once

#include <string>

namespace test::paging_bytes {

inline const std::string kMore =
    "\x1b[0;1;36mMore? \x1b[30m[\x1b[37mY\x1b[30m/\x1b[37mn\x1b[30m/\x1b[37m=\x1b[30m] \x1b[0;36m";

// Fourteen "\b \b": the prompt's visible characters taken back.
inline std::string MoreErased() {
  std::string out;
  for (int i = 0; i < 14; ++i) out += "\b \b";
  return out;
}

// Lines "L01\r\n" to "Ln\r\n" (n up to 99).
inline std::string Lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    out += 'L';
    out += static_cast<char>('0' + i / 10);
    out += static_cast<char>('0' + i % 10);
    out += "\r\n";
  }
  return out;
}

}  // namespace test::paging_bytes
