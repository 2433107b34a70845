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

// A key is waiting on either side, as KeyWaiting sees it (a terminal's
// reply to a question is no key), without its inactivity rule.
bool InputWaiting(Terminal& t);
// Blocks until a key is waiting on either side (as InputWaiting sees it) or
// ms have passed. poll() may wake with nothing to read (a telnet
// negotiation, a signal, the SysOp console's socket), so the wait goes on
// until one or the other.
void AwaitInput(Terminal& t, int ms);

// The SysOp's hot keys, and the watch kept while a key is awaited, belong
// to the rooms above the key reader (chat, the status line); they put them
// here and the key wait runs them.

// What a hot key does, run inside the key wait of whatever routine asked
// for a key: the key that routine gets in its place (0: none, the wait goes
// on). No hot key is delivered as itself.
using HotKeyAction = uint8_t (*)(Terminal& t);
// Makes the SysOp's extended key scan_code a hot key (nullptr: an ordinary
// key again).
void RegisterHotKey(Terminal& t, uint8_t scan_code, HotKeyAction action);

// Kept on every pass of the key wait, also the pass that finds a key.
struct WaitWatch {
  // One pass; first on a wait's first pass. mark is the watch's own for
  // the one wait, -1 when the wait begins.
  void (*pass)(Terminal& t, bool first, int64_t& mark);
  // How long the wait may block before the next pass is due.
  int64_t (*ms_to_next_pass)(Terminal& t);
};
// The one watch; it must outlive the terminal (a constant will do).
void RegisterWaitWatch(Terminal& t, const WaitWatch& watch);

}  // namespace term
