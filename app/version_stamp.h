// SPDX-License-Identifier: MIT
// The door program carries its version in its own file, after a mark, so
// that dezevoz-config can tell which version a door directory's program is
// by reading it: starting a program from a directory that others may write
// to, as root perhaps, only to ask it, would be the wrong way round.
#pragma once

#include <string_view>

namespace app {

// What the version follows in the program file; a line break ends it.
inline constexpr std::string_view kVersionMark = "\nDEZEVOZ_DOOR_VERSION=";

}  // namespace app
