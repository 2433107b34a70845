// SPDX-License-Identifier: MIT
// What the console window presenter and key reader make of the door's
// console cells and of the window's key events, apart from the console API
// calls, so that they can be checked without a console window.
// Windows builds only.
#pragma once

#include <windows.h>
#undef Yield

#include <cstdint>
#include <deque>

#include "platform/console.h"

namespace platform {

// The window's cell for a console cell: the CP437 glyph in Unicode, and the
// PC attribute byte as the console's attribute (16 colours; the blink bit
// is the console's bright background).
CHAR_INFO ConsoleWindowCell(const Cell& cell);

// The PC key codes of one key event, appended: a character's CP437 byte, or
// 0 and the scan code of a key without one (F1-F10, arrows, Home, End, PgUp,
// PgDn, Ins, Del, Alt with a letter), once per repeat. Releases, and keys
// that give neither, add nothing.
void AppendKeyCodes(const KEY_EVENT_RECORD& key, std::deque<uint8_t>& codes);

}  // namespace platform
