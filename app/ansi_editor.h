// SPDX-License-Identifier: MIT
// The full-screen editor for ANSI callers: eight fields inside the logo frame
// and the menu bar under them.
#pragma once

#include <string>

#include "app/door.h"
#include "app/word_wrap.h"

namespace app {

// The answers of the ANSI editor's menu bar, by their numbers.
enum EditorMenuAnswer : int {
  kEditorSave = 0,
  kEditorSameLine = 1,  // Esc: editing goes on at the same line
  kEditorAbort = 2,
  kEditorHelp = 3,
  kEditorContinueAt = 4,  // Cont: editing goes on at a line the caller names
};

// Edits a new note in the frame's inner area, which the caller has cleared,
// until the caller saves or aborts; the area is left clear, for the main
// menu to be drawn again by whoever called it.
void AnsiEditNote(Door& d);
// Where a note line's field stands on screen and how it behaves.
struct FieldSpec {
  int width = 60;
  int column = 12;
  int row = 9;
  bool wrap = true;         // false on line 8, which has nowhere to wrap to
  bool capitalise = false;  // line 1 begins with a capital
  int start_cursor = 1;     // position (1-based) the cursor starts at
};
LineExit EditField(Door& d, std::string& text, const FieldSpec& field);
EditorMenuAnswer AnsiEditorMenu(Door& d);
void ClearEditorArea(Door& d);

}  // namespace app
