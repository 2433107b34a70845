// SPDX-License-Identifier: MIT
// The SysOp's word filter over note lines.
#pragma once

#include <string>
#include <utility>

#include "app/door.h"

namespace app {

void FilterLine(Door& d, std::string& line);
// Position (1-based) and length of the masked occurrence, 0 and 0 when none.
std::pair<int, int> MaskFirstFilteredWord(Door& d, std::string& line);

}  // namespace app
