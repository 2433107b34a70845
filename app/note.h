// SPDX-License-Identifier: MIT
// The note record, the note file and day numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace app {

inline constexpr size_t kNoteRecordSize = 524;
inline constexpr size_t kNoteLines = 8;
inline constexpr size_t kNoteLineLength = 60;
inline constexpr size_t kAuthorNameLength = 30;

struct NoteRecord {
  std::string AuthorName;  // at most 30
  uint8_t Anonymous = 0;   // any non-zero value reads as anonymous
  int32_t WrittenDay = 0;
  std::array<std::string, kNoteLines> Lines;  // each at most 60
};

// Whether the note has no text at all (saving such a note clears it).
bool AllLinesEmpty(const NoteRecord& note);

// Field by field, little-endian; unused bytes after a string are zeros.
std::array<uint8_t, kNoteRecordSize> EncodeNoteRecord(const NoteRecord& note);
// At least kNoteRecordSize bytes; over-long length bytes are cut to capacity.
NoteRecord DecodeNoteRecord(std::string_view bytes);

int32_t DateToDayNumber(uint16_t year, uint16_t month, uint16_t day);
int32_t DayNumberOf(const platform::DateTime& at);
std::string DayNumberToText(int32_t day_number);

}  // namespace app
