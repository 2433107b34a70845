// SPDX-License-Identifier: MIT
// The two note editors, the ASCII save prompts and the colour help.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/door.h"

namespace app {

// Adds the typed character that overflows line (limit characters) and moves
// the last word out again: the part that goes on to the next line.
std::string WrapWord(Door& d, std::string& line, size_t limit, uint8_t typed);

// How editing a line ended: Enter, Esc, or a full line whose last word went
// on to the next.
struct LineExit {
  bool esc = false;     // Esc: the caller wants the editor's menu
  std::string carry{};  // what wrapped on to the next line; "" after Enter or Esc
};

// The answers of the ASCII editor's line menu, by their numbers.
enum LineMenuAnswer : int { kLineSave = 0, kLineContinue = 1, kLineAbort = 2 };

// The answers of the ANSI editor's menu bar, by their numbers.
enum EditorMenuAnswer : int {
  kEditorSave = 0,
  kEditorSameLine = 1,  // Esc: editing goes on at the same line
  kEditorAbort = 2,
  kEditorHelp = 3,
  kEditorContinueAt = 4,  // Cont: editing goes on at a line the caller names
};

void AsciiEditNote(Door& d);
LineExit ReadAsciiLine(Door& d, std::string& line, int limit, bool wrap, bool capitalise);
LineMenuAnswer AsciiLineMenu(Door& d);
bool AsciiSaveDialog(Door& d, NoteRecord& edit);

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

void ShowColourHelp(Door& d, const std::array<std::string, 8>& lines);

void ViewNote(Door& d);

}  // namespace app
