// SysOp chat on rows 18 to 24.
#pragma once

#include "term/terminal.h"

namespace term {

void SysopChat(Terminal& t);
void ChatNewLine(Terminal& t, bool wrapping);
void ClearRows(Terminal& t, int col, int from, int to);

}  // namespace term
