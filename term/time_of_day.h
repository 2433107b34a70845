// SPDX-License-Identifier: MIT
// The terminal's time of day: the wall clock's date and time, for what a
// person reads (log entries, the note's date, the SysOp's hours), and the
// random numbers seeded from it. How long something took or may still take
// is measured on the monotonic clock instead, which no clock change moves.
#pragma once

#include "platform/clock.h"
#include "term/terminal.h"

namespace term {

platform::DateTime TimeOfDay(const Terminal& t);
// Seeds the visit's random numbers from the time of day, to the hundredth.
void SeedRandomFromTimeOfDay(Terminal& t);

}  // namespace term
