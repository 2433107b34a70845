#include "term/chat.h"

#include "term/output.h"

namespace term {

void SysopChat(Terminal&) {}
void ChatNewLine(Terminal&, bool) {}

void ClearRows(Terminal& t, int col, int from, int to) {
  for (int row = from; row <= to; ++row) {
    MoveCursor(t, col, row);
    ClearToEndOfLine(t);
  }
}

}  // namespace term
