// SPDX-License-Identifier: MIT
#include "app/note.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

constexpr size_t kAuthorOffset = 0;
constexpr size_t kAnonymousOffset = 31;
constexpr size_t kWrittenDayOffset = 32;
constexpr size_t kLinesOffset = 36;
constexpr size_t kLineFieldSize = kNoteLineLength + 1;

static_assert(kAnonymousOffset == kAuthorOffset + kAuthorNameLength + 1);
static_assert(kLinesOffset == kWrittenDayOffset + 4);
static_assert(kLinesOffset + kNoteLines * kLineFieldSize == kNoteRecordSize,
              "a note record is 524 bytes with no gaps");

using Record = std::array<uint8_t, kNoteRecordSize>;

// Length byte, the characters, and zeros to the end of the field (the array
// starts zeroed, so nothing is left to clear).
void PutString(Record& out, size_t offset, std::string_view s, size_t capacity) {
  const size_t n = std::min(s.size(), capacity);
  out[offset] = static_cast<uint8_t>(n);
  std::copy_n(s.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

std::string GetString(std::string_view bytes, size_t offset, size_t capacity) {
  const size_t n = std::min<size_t>(static_cast<uint8_t>(bytes[offset]), capacity);
  return std::string(bytes.substr(offset + 1, n));
}

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool AllLinesEmpty(const NoteRecord& note) {
  for (const auto& line : note.Lines)
    if (!line.empty()) return false;
  return true;
}

std::array<uint8_t, kNoteRecordSize> EncodeNoteRecord(const NoteRecord& note) {
  Record out{};
  PutString(out, kAuthorOffset, note.AuthorName, kAuthorNameLength);
  out[kAnonymousOffset] = note.Anonymous;
  const auto day = static_cast<uint32_t>(note.WrittenDay);
  for (size_t i = 0; i < 4; ++i) out[kWrittenDayOffset + i] = static_cast<uint8_t>(day >> (8 * i));
  for (size_t k = 0; k < kNoteLines; ++k)
    PutString(out, kLinesOffset + k * kLineFieldSize, note.Lines[k], kNoteLineLength);
  return out;
}

NoteRecord DecodeNoteRecord(std::string_view bytes) {
  // A short buffer reads as if padded with zeros, never past its end.
  std::string padded;
  if (bytes.size() < kNoteRecordSize) {
    padded.assign(bytes);
    padded.resize(kNoteRecordSize, '\0');
    bytes = padded;
  }
  NoteRecord note;
  note.AuthorName = GetString(bytes, kAuthorOffset, kAuthorNameLength);
  note.Anonymous = static_cast<uint8_t>(bytes[kAnonymousOffset]);
  uint32_t day = 0;
  for (size_t i = 0; i < 4; ++i)
    day |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[kWrittenDayOffset + i])) << (8 * i);
  note.WrittenDay = static_cast<int32_t>(day);
  for (size_t k = 0; k < kNoteLines; ++k)
    note.Lines[k] = GetString(bytes, kLinesOffset + k * kLineFieldSize, kNoteLineLength);
  return note;
}

int32_t DateToDayNumber(uint16_t year, uint16_t month, uint16_t day) {
  int32_t y = year;
  int32_t m = month;
  if (m == 1 || m == 2) {
    y -= 1;
    m += 12;
  }
  m -= 3;  // March is month 0, so the leap day ends the year
  const int32_t c = y / 100;
  const int32_t ya = y % 100;
  return (146097 * c) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + day + 1721119;
}

int32_t DayNumberOf(const platform::DateTime& at) {
  return DateToDayNumber(static_cast<uint16_t>(at.year), static_cast<uint16_t>(at.month),
                         static_cast<uint16_t>(at.day));
}

std::string DayNumberToText(int32_t day_number) {
  // 64-bit steps: a day number from a damaged note file must not overflow.
  int64_t j = 4 * (static_cast<int64_t>(day_number) - 1721119) - 1;
  const int64_t century = j / 146097;
  j = 4 * ((j % 146097) / 4) + 3;
  int64_t yy = j / 1461;
  j = ((j % 1461) + 4) / 4;
  const int64_t t = 5 * j - 3;
  int64_t m = t / 153;
  const int64_t d = ((t % 153) + 5) / 5;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    yy += 1;
  }

  std::string day_text = std::to_string(d);
  if (day_text.size() == 1) day_text.insert(0, "0");
  std::string year_text = std::to_string(century * 100 + yy);
  year_text.erase(0, std::min<size_t>(2, year_text.size()));
  // Only a day number before the calendar's start gives a month outside the
  // table; it shows as "???" rather than reading past the table.
  const std::string_view month_text =
      (m >= 1 && m <= 12) ? kMonthNames[static_cast<size_t>(m - 1)] : std::string_view("???");

  std::string text = day_text + "-" + std::string(month_text) + "-" + year_text;
  if (text.size() > 9) text.resize(9);
  return text;
}

}  // namespace app
