// SPDX-License-Identifier: MIT
// The colour help index the ANSI editor shows from its menu bar.
#pragma once

#include <array>
#include <string>

#include "app/door.h"

namespace app {

// Shows the colour codes over the editor, then the note's lines again.
void ShowColourHelp(Door& d, const std::array<std::string, 8>& lines);

}  // namespace app
