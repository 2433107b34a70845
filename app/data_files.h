// The SysOp's data files, the note file, the node-in-use flag and the filter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/door.h"
#include "app/note.h"
#include "platform/clock.h"

namespace app {

// Note file "DEZEVOZ.DAT".
void LoadNote(Door& d);
void StoreNote(Door& d, const NoteRecord& edited);
void WriteNoteFile(Door& d);

// Lockout list, filter words, note, header and footer; returns only when the
// visit may go on.
void LoadDoorData(Door& d);
[[noreturn]] void ShowLockout(Door& d);
// Pure readers of the lockout list and the filter file.
bool IsLockedOut(std::string_view lockout_text, const std::string& user_name);
std::vector<std::string> ParseFilterWords(std::string_view filter_text);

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

// Node-in-use flag; returns only when the visit may go on.
void CheckNodeInUse(Door& d);
void CursorRight(Door& d, int n);

// Word filter.
void FilterLine(Door& d, std::string& line);
// Position (1-based) and length of the masked occurrence, 0 and 0 when none.
std::pair<int, int> MaskFirstFilteredWord(Door& d, std::string& line);

}  // namespace app
