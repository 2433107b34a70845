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

// Lockout list, filter words, note, header and footer; returns only when the
// visit may go on.
void LoadDoorData(Door& d);
[[noreturn]] void ShowLockout(Door& d);
// Pure readers of the lockout list and the filter file.
bool IsLockedOut(std::string_view lockout_text, const std::string& user_name);
std::vector<std::string> ParseFilterWords(std::string_view filter_text);

}  // namespace app
