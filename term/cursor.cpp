// SPDX-License-Identifier: MIT
#include "term/cursor.h"

#include <string>

#include "term/output.h"

namespace term {

int CursorColumn(const Terminal& t) {
  return t.console.WhereX();
}

int CursorRow(const Terminal& t) {
  return t.console.WhereY();
}

void CursorLeft(Terminal& t, int n) {
  if (t.IsAnsi()) {
    WriteText(t, "\x1b[" + NumberText(n) + "D");
  } else {
    for (int i = 0; i < n; ++i) WriteChar(t, 8);
  }
}

void CursorRight(Terminal& t, int n) {
  if (t.IsAnsi()) {
    WriteText(t, "\x1b[" + NumberText(n) + "C");
  } else {
    for (int i = 0; i < n; ++i) WriteChar(t, ' ');
  }
}

void HideCursor(Terminal& t) {
  t.console.SetCursorVisible(false);
}

void ShowCursor(Terminal& t) {
  t.console.SetCursorVisible(true);
}

}  // namespace term
