// SPDX-License-Identifier: MIT
// Viewing the current note through the bulletin the BBS shows.
#pragma once

#include "app/door.h"

namespace app {

// Shows the note's bulletin, or why there is none. True when its screens
// took the main menu away, so that it has to be drawn again; false when an
// ANSI caller's menu block stayed where it was.
[[nodiscard]] bool ViewNote(Door& d);

}  // namespace app
