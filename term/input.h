// SPDX-License-Identifier: MIT
// Key input: one stream of key codes from the caller and the SysOp, with the
// watch over carrier, inactivity, signals and the SysOp's hot keys.
#pragma once

#include <cstdint>

#include "term/terminal.h"

namespace term {

// Key codes that GetKey delivers besides printable characters.
namespace key {
inline constexpr uint8_t kChatDone = 3, kRight = 4, kUp = 5, kBackspace = 8, kTab = 9, kHome = 12,
                         kEnter = 13, kEnd = 16, kLeft = 19, kDown = 24, kEsc = 27, kDelete = 127;
}

uint8_t GetKey(Terminal& t);
bool KeyWaiting(Terminal& t);
uint8_t WaitForKey(Terminal& t);
void ShowReturningMessage(Terminal& t);

// A key is waiting on either side, as KeyWaiting sees it (a terminal's
// reply to a question is no key), without its inactivity rule.
bool InputWaiting(Terminal& t);

}  // namespace term
