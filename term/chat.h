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
// The foot of the logo frame (rows 19 to 22), drawn from the start of row 19.
void DrawFrameFoot(Terminal& t);

}  // namespace term
