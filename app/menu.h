// SPDX-License-Identifier: MIT
// Entry point and main menu.
#pragma once

#include <string_view>

#include "app/door.h"

namespace app {

extern const std::string_view kCreditLine;  // 33 characters

[[noreturn]] void DoorMain(Door& d);
void StartVisit(Door& d);
void SelectFromAnsiMenu(Door& d);
void SelectFromAsciiMenu(Door& d);
void DrawMenuItem(Door& d, bool highlighted);
void ShowMainMenu(Door& d);
void ClearMenuArea(Door& d);
void ShowAnsiLogo(Door& d);

}  // namespace app
