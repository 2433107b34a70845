// SPDX-License-Identifier: MIT
// The SysOp's status row (row 25) and the time limit.
#pragma once

#include <cstdint>

#include "term/terminal.h"

namespace term {

struct Elapsed {
  int hours = 0, minutes = 0, seconds = 0;
};
Elapsed ElapsedTime(const TimeOfDay& now, const TimeOfDay& start);
TimeOfDay CurrentTimeOfDay(Terminal& t);
int16_t MinutesLeft(Terminal& t);
void UpdateStatusLine(Terminal& t);
void ToggleHelpLine(Terminal& t);

}  // namespace term
