// SPDX-License-Identifier: MIT
// The node-in-use flag "INUSE.FLG": until when the caller inside may stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/door.h"
#include "app/note.h"
#include "platform/clock.h"

namespace app {

// The node-in-use flag's 6 bytes: the day number and the minute of that day
// (0 to 1440) at which the visit inside runs out.
inline constexpr size_t kNodeFlagSize = 6;
struct DayMinute {
  int32_t day = 0;
  int minute = 0;
};
using VisitEnd = DayMinute;
// The day number of at's date and the minute of that day.
inline DayMinute DayMinuteAt(const platform::DateTime& at) {
  return {DayNumberOf(at), 60 * at.hour + at.minute};
}
// A visit holds the door up to and including the minute its flag names.
inline bool VisitInForce(const VisitEnd& end, const DayMinute& now) {
  return now.day < end.day || (now.day == end.day && now.minute <= end.minute);
}
std::string EncodeFlag(const VisitEnd& end);
// A field the bytes are too short to hold reads as 0 (an expired flag).
VisitEnd DecodeFlag(std::string_view bytes);

std::string InUseFlagPath(const Door& d);
// Node-in-use flag; returns only when the visit may go on. From then on
// every end of the visit gives the flag back (its own exit routine).
void CheckNodeInUse(Door& d);
// Removes INUSE.FLG when this node wrote it and it still holds our bytes.
void RemoveOwnNodeFlag(Door& d);

}  // namespace app
