// SPDX-License-Identifier: MIT
// The SysOp's status row (row 25), the time limit, and the SysOp's keys
// that the help line names.
#pragma once

#include <cstdint>

#include "term/terminal.h"

namespace term {

// The visit's time is kept on the monotonic clock, so a clock set back or
// on (by NTP, by hand, for daylight saving) neither ends a visit early nor
// lets it run long; only what is shown and logged follows the time of day.
struct Elapsed {
  int hours = 0, minutes = 0, seconds = 0;
};
// The time between two monotonic instants, in whole seconds split up.
Elapsed ElapsedTime(int64_t now_ms, int64_t start_ms);
int16_t MinutesLeft(Terminal& t);
// Milliseconds until the caller's time is up (0 when it is).
int64_t MsToTimeLimit(Terminal& t);
// Ends the visit when the caller's time is up; the key wait calls it when
// the status line, which otherwise does this, is not shown.
void CheckTimeLimit(Terminal& t);
void UpdateStatusLine(Terminal& t);
void ToggleHelpLine(Terminal& t);
// The farewell of the SysOp's eject.
void ShowReturningMessage(Terminal& t);

// The SysOp's keys the help line names, given to the key wait: F1 the help
// line, PgUp and PgDn five minutes more or less, Alt-T the eject; and the
// status line, with the time limit, kept on every pass of the wait.
void RegisterStatusKeys(Terminal& t);

}  // namespace term
