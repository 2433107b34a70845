// SPDX-License-Identifier: MIT
// SysOp chat on rows 18 to 24.
#pragma once

#include "term/terminal.h"

namespace term {

void SysopChat(Terminal& t);
// Alt-C, given to the key wait: unless a chat is running already, the chat,
// and then the routine that was waiting gets key 3 to redraw its screen.
void RegisterChatKey(Terminal& t);
void ChatNewLine(Terminal& t, bool wrapping);
void ClearRows(Terminal& t, int col, int from, int to);

// What draws back the screen a chat drew over (the main menu's frame), told
// once the chat has cleared its rows 18 to 24 and before the cursor goes
// back; nullptr: nothing is drawn back.
using ChatEndedHook = void (*)(Terminal& t);
void RegisterChatEnded(Terminal& t, ChatEndedHook hook);

}  // namespace term
