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

void AsciiEditNote(Door& d);
std::string ReadAsciiLine(Door& d, std::string& line, int limit, bool wrap, bool capitalise);
int AsciiLineMenu(Door& d);
bool AsciiSaveDialog(Door& d, NoteRecord& edit);

void AnsiEditNote(Door& d);
std::string EditField(Door& d, std::string& text, int width, bool wrap, int column, int row,
                      bool capitalise, int start_cursor);
int AnsiEditorMenu(Door& d);
void ClearEditorArea(Door& d);

void ShowColourHelp(Door& d, const std::array<std::string, 8>& lines);
void CursorLeft(Door& d, int n);

void ViewNote(Door& d);

}  // namespace app
