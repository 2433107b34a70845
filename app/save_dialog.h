// SPDX-License-Identifier: MIT
// The ANSI editor's save dialog, on rows 17 and 18 over the menu bar.
#pragma once

#include "app/door.h"

namespace app {

// Asks whether to save (and, where allowed, anonymously) and stores the
// note; true when it was stored.
bool AnsiSaveDialog(Door& d, NoteRecord& edit);

}  // namespace app
