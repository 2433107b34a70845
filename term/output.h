// SPDX-License-Identifier: MIT
// Output primitives: every character the caller or the SysOp sees goes
// through here, to the caller first (unless local), then to the local console.
// Colour changes are sent with as few SGR parameters as the group table allows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "term/interpreter.h"  // AnsiForegroundCode, AnsiBackgroundCode
#include "term/terminal.h"

namespace term {

enum class CharClass { kUpper, kLower, kDigit, kPunctuation, kOther, kNone };
CharClass CharacterClass(uint8_t c);
// The class colour from ClassColours; -1 for a character of no class.
int ClassColour(const std::array<uint8_t, 5>& class_colours, uint8_t c);

void SendRemote(Terminal& t, std::string_view text);
void WriteChar(Terminal& t, uint8_t c);
// Each byte of s exactly as WriteChar writes it, sent and drawn in one go.
void WriteChars(Terminal& t, std::string_view s);
void WriteText(Terminal& t, std::string_view s);
void WriteLine(Terminal& t, std::string_view s);
void ClearScreen(Terminal& t);
void ClearToEndOfLine(Terminal& t);
void MoveCursor(Terminal& t, int col, int row);

void SetForeground(Terminal& t, int c);
void SetBackground(Terminal& t, int b);
void SetColours(Terminal& t, int c, int b);
void SetLocalForeground(Terminal& t, int c);
void SetLocalBackground(Terminal& t, int b);
void ShowScreenOffNotice(Terminal& t);

void WriteClassColoured(Terminal& t, std::string_view s);

std::string PadRight(std::string_view s, size_t width);
std::string NumberText(int32_t n);
std::string UpperText(std::string_view s);

// Carrier gone: a local notice, "Lost carrier." in the log, shutdown.
[[noreturn]] void CarrierLost(Terminal& t);

}  // namespace term
