// SPDX-License-Identifier: MIT
// The note file "DEZEVOZ.DAT": the one note, read at start-up and replaced
// whole when a caller saves.
#pragma once

#include "app/door.h"
#include "app/note.h"

namespace app {

void LoadNote(Door& d);
void StoreNote(Door& d, const NoteRecord& edited);
void WriteNoteFile(Door& d);

}  // namespace app
