// SPDX-License-Identifier: MIT
// Entry point and main menu.
#pragma once

#include "app/door.h"

namespace app {

[[noreturn]] void DoorMain(Door& d);
void StartVisit(Door& d);
// Lockout list, filter words, note, header and footer; returns only when the
// visit may go on.
void LoadDoorData(Door& d);
[[noreturn]] void ShowLockout(Door& d);
void SelectFromAnsiMenu(Door& d);
void SelectFromAsciiMenu(Door& d);
// Runs the item at MenuChoice. The editors and the viewer take the menu's
// place on the screen; it is drawn again when they are done with it, and on
// a plain terminal after a way out the caller declined.
void RunMenuItem(Door& d);
void DrawMenuItem(Door& d, bool highlighted);
void ShowMainMenu(Door& d);
void ClearMenuArea(Door& d);

}  // namespace app
