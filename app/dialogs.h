// SPDX-License-Identifier: MIT
// Yes/No dialogs.
#pragma once

#include <cstdint>
#include <functional>

#include "app/door.h"

namespace app {

// The shared button loop: returns 'Y' or 'N'.
char AskYesNo(Door& d, bool selection, const std::function<void(bool)>& draw_buttons,
              const std::function<void()>& draw_brackets);
bool ConfirmLeave(Door& d);

}  // namespace app
