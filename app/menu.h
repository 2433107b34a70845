// SPDX-License-Identifier: MIT
// Entry point and main menu.
#pragma once

#include <string_view>

#include "app/door.h"

namespace app {

extern const std::string_view kCreditLine;  // 33 characters

[[noreturn]] void DoorMain(Door& d);
void StartVisit(Door& d);
// Lockout list, filter words, note, header and footer; returns only when the
// visit may go on.
void LoadDoorData(Door& d);
[[noreturn]] void ShowLockout(Door& d);
void SelectFromAnsiMenu(Door& d);
void SelectFromAsciiMenu(Door& d);
void DrawMenuItem(Door& d, bool highlighted);
void ShowMainMenu(Door& d);
void ClearMenuArea(Door& d);
void ShowAnsiLogo(Door& d);
// From now on, the end of a chat gives an ANSI caller back the frame's rows
// that the chat cleared; the visit's start does it.
void RedrawFrameAfterChats(Door& d);

}  // namespace app
