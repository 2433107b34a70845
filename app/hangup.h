// SPDX-License-Identifier: MIT
// "Terminate Call": hang the caller up.
#pragma once

#include "app/door.h"

namespace app {

[[noreturn]] void HangUpCaller(Door& d);

}  // namespace app
