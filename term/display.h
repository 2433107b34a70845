// SPDX-License-Identifier: MIT
// The pause prompt and SysOp display files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "term/terminal.h"

namespace term {

// Extension tried for an emulation level ("" for level 1); nullptr outside 1-5.
const char* DisplayExtension(int level);
// The caller's own display extension (as used in messages): "" when none.
std::string DisplayExtensionFor(int emulation);

uint8_t PausePrompt(Terminal& t);

// The file a display name stands for: the name itself when it has an
// extension, else the name with the best extension the caller's emulation
// allows that can be opened ("ERROR" when none can), and whether it is shown
// with "More?" paging.
struct DisplayChoice {
  std::string path;
  bool paging = true;
};
DisplayChoice ChooseDisplayFile(const Terminal& t, const std::string& name);
// Shows the file up to its end or its first Ctrl-Z, a piece at a time; false
// when it cannot be opened.
bool StreamDisplayFile(Terminal& t, const std::string& path, bool paging);
// Both: the display file for name, shown.
bool ShowDisplayFile(Terminal& t, const std::string& name);
// The SysOp's screen name with the caller's own extension (LOCKOUT.ANS for
// an ANSI caller, the bare LOCKOUT at level 1), shown with "More?" paging as
// a file named in full is; false, and nothing shown, when there is none.
bool ShowCallersScreen(Terminal& t, const std::string& name);
bool CanOpenFile(const std::string& path);
bool FileExists(const std::string& name);

}  // namespace term
