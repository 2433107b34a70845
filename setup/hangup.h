// SPDX-License-Identifier: MIT
// "Terminate Call": hang the caller up.
#pragma once

namespace setup {

class Session;
[[noreturn]] void HangUpCaller(Session& s);

}  // namespace setup
