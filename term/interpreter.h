// SPDX-License-Identifier: MIT
// The local ANSI interpreter: renders the text the caller is sent onto the
// local console. Bytes in, console calls out; it never touches a descriptor.
// Its small repertoire and its quirks (two-digit numbers, a CR that suspends a
// sequence, the end sets of the two entries) are kept exactly, because the
// door's own screens are drawn with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace term {

inline constexpr uint8_t NormalColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr uint8_t BrightColourMap[8] = {8, 12, 10, 14, 9, 13, 11, 15};

class LocalInterpreter {
 public:
  // One character through the one-character entry. fg and bg receive the
  // resulting colours only when an "m" or "J" sequence was carried out.
  void InterpretChar(platform::Console& console, uint8_t c, uint8_t& fg, uint8_t& bg);
  // Each character of s through the one-character entry, as if one at a time;
  // plain text between sequences goes to the console in runs.
  void InterpretChars(platform::Console& console, std::string_view s, uint8_t& fg, uint8_t& bg);
  // Each character of s, through the string entry (whose end set lacks "n").
  void InterpretText(platform::Console& console, std::string_view s, uint8_t& fg, uint8_t& bg);
  void ResetInterpreter();

  bool InEscape = false;
  bool AfterEsc = false;
  std::string EscapeBuffer;  // at most 255 characters
  bool Bold = false;
  bool Blink = false;
  bool ResetSeen = false;
  bool AnyParam = false;
  bool FgInSequence = false;
  bool FgSet = false;
  bool BgSet = false;
  uint8_t AnsiFgIndex = 0;
  uint8_t AttrFg = 0;
  uint8_t AttrBg = 0;
  uint8_t SavedColumn = 0;
  uint8_t SavedRow = 0;

 private:
  struct Parameters;

  void Interpret(platform::Console& console, std::string_view s, uint8_t& fg, uint8_t& bg,
                 bool string_entry);
  void Step(platform::Console& console, uint8_t c, uint8_t& fg, uint8_t& bg, bool string_entry);
  // Parses the collected sequence once and hands it to the handler of its
  // last character.
  void CarryOut(platform::Console& console, uint8_t& fg, uint8_t& bg);
  void SelectColours(platform::Console& console, const Parameters& p, uint8_t& fg, uint8_t& bg);
  void TakeColourNumber(platform::Console& console, int n);
  void SettleColours(platform::Console& console);
  void MoveCursor(platform::Console& console, uint8_t command, const Parameters& p);
  void PlaceCursor(platform::Console& console, const Parameters& p);
  void ShowAsText(platform::Console& console);
  void SetFg(platform::Console& console, uint8_t colour);
  void SetBg(platform::Console& console, uint8_t colour);
};

}  // namespace term
