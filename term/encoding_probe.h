// SPDX-License-Identifier: MIT
// Whether an ANSI caller's terminal speaks UTF-8, found by asking it before
// the first screen: one character that is three bytes in UTF-8 is drawn at
// the start of the line, then the cursor position is asked for (ESC [ 6 n).
// A UTF-8 terminal draws one glyph and stands at column 2; a single-byte
// terminal draws two or three glyphs. A terminal that does not answer in
// time is taken for single-byte (CP437), as BBS terminals are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "term/terminal.h"

namespace term {

// The probe: carriage return, U+28FF (a Braille cell, one column wide in
// every UTF-8 terminal, and none of its bytes a C1 control that a terminal
// might swallow), the cursor position request.
inline constexpr std::string_view kEncodingProbe = "\r\xE2\xA3\xBF\x1b[6n";
// Blanks over the most the probe can have drawn, and back to column 1.
inline constexpr std::string_view kEncodingProbeErase = "\r   \r";
// How long the terminal has to answer.
inline constexpr int kEncodingAnswerMs = 500;

// Picks a cursor position report (ESC [ row ; column R) out of the bytes a
// caller sends and keeps every other byte, in order, as keys. Pure: bytes in,
// the report and the keys out.
class CursorReportReader {
 public:
  // Takes one byte received; true once a whole report has been read. Bytes
  // after the report are keys.
  bool Feed(uint8_t byte);
  bool Done() const { return column_ > 0; }
  // The report's column, 0 while no report has come.
  int Column() const { return column_; }
  // Bytes read that are not the report, held ones included.
  size_t KeyCount() const { return keys_.size() + held_.size(); }
  // The keys read so far; bytes held as the possible start of a report are
  // keys too when no more is coming.
  std::string TakeKeys();

 private:
  void GiveUpReport();

  enum class State { kKeys, kEsc, kRow, kColumn };
  State state_ = State::kKeys;
  std::string held_;  // the possible report so far
  std::string keys_;
  int digits_ = 0;  // of the number being read
  int column_value_ = 0;
  int column_ = 0;
};

// The probe's verdict from the column a report gave (0: no report): true for
// UTF-8, that is a cursor moved by one column.
bool ColumnMeansUtf8(int column);

// Asks the caller's terminal (the line must be open and the caller remote
// with an ANSI terminal), erases what the probe drew, and tells the port the
// caller's encoding; keys typed meanwhile are handed back to the port, so
// they are read after as if typed then. Returns whether it is UTF-8. Nothing
// is drawn on the local screen.
bool DetectCallerEncoding(Terminal& t);

}  // namespace term
