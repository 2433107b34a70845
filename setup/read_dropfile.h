// SPDX-License-Identifier: MIT
// Finding and reading the caller's drop file at start-up.
#pragma once

#include "setup/session.h"

namespace setup {

// Reads the drop file (or the local-mode values) into the session; without
// one the program ends.
void ReadDropFile(Session& s);

}  // namespace setup
