// SPDX-License-Identifier: MIT
// The line editor for callers on plain terminals and its prompts.
#pragma once

#include <string>

#include "app/door.h"
#include "app/word_wrap.h"

namespace app {

// The answers of the ASCII editor's line menu, by their numbers.
enum LineMenuAnswer : int { kLineSave = 0, kLineContinue = 1, kLineAbort = 2 };

// Edits a new note from line 1 until the caller saves or aborts; the main
// menu is drawn again by whoever called it.
void AsciiEditNote(Door& d);
LineExit ReadAsciiLine(Door& d, std::string& line, int limit, bool wrap, bool capitalise);
LineMenuAnswer AsciiLineMenu(Door& d);
bool AsciiSaveDialog(Door& d, NoteRecord& edit);

}  // namespace app
