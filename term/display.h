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
bool ShowDisplayFile(Terminal& t, const std::string& name);
bool CanOpenFile(const std::string& path);
bool FileExists(const std::string& name);

}  // namespace term
