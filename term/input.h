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

// Hands pending output to the caller and paints the local screen; done before
// every wait.
void FlushOutput(Terminal& t);
// Blocks until input may be waiting or ms have passed (output flushed first).
// A lost carrier or a signal that came meanwhile is acted on before it returns.
void IdleWait(Terminal& t, int ms);
// A fixed pause (output flushed first); a signal ends it and is acted on.
void Delay(Terminal& t, int ms);
// Acts on a signal received since the last check: SIGHUP and SIGPIPE are a
// lost carrier, SIGTERM and SIGINT end the visit.
void CheckSignals(Terminal& t);

}  // namespace term
