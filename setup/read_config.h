// SPDX-License-Identifier: MIT
// Finding and reading DEZEVOZ.CFG at start-up.
#pragma once

#include <string>

#include "setup/session.h"

namespace setup {

// Reads the configuration named file_name from the door's directory into
// the session; a missing or unreadable file ends the program.
void ReadConfig(Session& s, const std::string& file_name);

}  // namespace setup
