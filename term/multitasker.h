// SPDX-License-Identifier: MIT
// The environment the door runs under and giving up the processor while idle.
#pragma once

#include <cstdint>
#include <string_view>

#include "term/terminal.h"

namespace term {

enum MultitaskerKinds : uint8_t {
  NoMultitasker = 0,
  Desqview = 1,
  Windows = 2,
  Os2 = 3,
  WindowsNt = 4,
  Dos5Network = 5,
  Dos5 = 6,
};

// On Linux there is no DOS multitasker to find: kind 0.
uint8_t DetectMultitasker();
std::string_view MultitaskerText(uint8_t kind);
// Writes the kind's text as one line on the local screen only (7 on 0).
void ShowMultitasker(Terminal& t);
// Gives up the rest of the processor's time slice and returns at once; it
// neither waits for nor takes input.
void ReleaseTimeSlice(Terminal& t);

}  // namespace term
