// SPDX-License-Identifier: MIT
// What the two note editors share when a line fills up: the last word moves
// on to the next line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/door.h"

namespace app {

// Adds the typed character that overflows line (limit characters) and moves
// the last word out again: the part that goes on to the next line.
std::string WrapWord(Door& d, std::string& line, size_t limit, uint8_t typed);

// How editing a line ended: Enter, Esc, or a full line whose last word went
// on to the next.
struct LineExit {
  bool esc = false;     // Esc: the caller wants the editor's menu
  std::string carry{};  // what wrapped on to the next line; "" after Enter or Esc
};

}  // namespace app
