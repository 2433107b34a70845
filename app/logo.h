// SPDX-License-Identifier: MIT
// The logo frame that the main menu, the ANSI editor, the viewer and the
// lockout screen draw inside, and the credit line that heads every screen.
#pragma once

#include <string_view>

#include "app/door.h"

namespace app {

extern const std::string_view kCreditLine;  // 33 characters

void ShowAnsiLogo(Door& d);
// From now on, the end of a chat gives an ANSI caller back the frame's rows
// that the chat cleared; the visit's start does it.
void RedrawFrameAfterChats(Door& d);

}  // namespace app
