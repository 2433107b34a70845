// SPDX-License-Identifier: MIT
// The cursor: where it is, moving it along its line, and whether the SysOp
// sees it. Sending it to a place is MoveCursor, an output primitive.
#pragma once

#include "term/terminal.h"

namespace term {

// Where the cursor is; the local screen keeps it in step with the caller's,
// also while the SysOp's screen is off.
int CursorColumn(const Terminal& t);
int CursorRow(const Terminal& t);

// Moves the cursor n columns left: one sequence for ANSI, backspaces for
// ASCII.
void CursorLeft(Terminal& t, int n);
// Moves the cursor n columns right: one sequence for ANSI, blanks for ASCII.
void CursorRight(Terminal& t, int n);

// The cursor on the local console; the terminal shows it in its own shape,
// only its visibility is ours.
void HideCursor(Terminal& t);
void ShowCursor(Terminal& t);

}  // namespace term
