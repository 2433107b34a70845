#include "term/status.h"

namespace term {

Elapsed ElapsedTime(const TimeOfDay& now, const TimeOfDay& start) {
  int hour = now.hour;
  // One crossing of midnight is allowed for.
  if (hour < start.hour) hour += 24;
  const int diff = (hour * 3600 + now.minute * 60 + now.second) -
                   (start.hour * 3600 + start.minute * 60 + start.second);
  return Elapsed{diff / 3600, diff / 60 % 60, diff % 60};
}

TimeOfDay CurrentTimeOfDay(Terminal& t) {
  const platform::DateTime now = t.clock.Now();
  return TimeOfDay{static_cast<uint16_t>(now.hour), static_cast<uint16_t>(now.minute),
                   static_cast<uint16_t>(now.second)};
}

int16_t MinutesLeft(Terminal& t) {
  const Elapsed e = ElapsedTime(CurrentTimeOfDay(t), t.status.StartTime);
  return static_cast<int16_t>(t.settings.TimeLeft - (e.hours * 60 + e.minutes) + t.in.TimeAdjust);
}

// Drawn by the status-line work still to come; the key wait already calls it.
void UpdateStatusLine(Terminal&) {}
void ToggleHelpLine(Terminal&) {}

}  // namespace term
