// SPDX-License-Identifier: MIT
// The SysOp's files: the lockout list, the filter words, the header and
// the footer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/door.h"

namespace app {

// Logs why a file of the door's was refused (a link, a FIFO or device, one
// over the size cap); nothing for the ordinary failures the run-time error
// already names.
void LogRefusedFile(Door& d, const std::string& name, int err);

// Whether the lockout list DEZEVOZ.LOK names the caller; a missing list is
// created empty.
bool CallerLockedOut(Door& d);
// The filter words of DEZEVOZ.FLT into the door's data; a missing file is
// created empty.
void LoadFilterWords(Door& d);
// The first 1024 bytes of a header or footer; a missing one ends the door,
// since the bulletin cannot be made without it.
std::string LoadFrameText(Door& d, std::string_view name);
// Pure readers of the lockout list and the filter file.
bool IsLockedOut(std::string_view lockout_text, const std::string& user_name);
std::vector<std::string> ParseFilterWords(std::string_view filter_text);

}  // namespace app
