// SPDX-License-Identifier: MIT
// dezevoz-config check: a door directory read as the door would read it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools {

// The check command's exit status, or nullopt when args are not a check.
// tool_path is this program's own: the door beside it is the one init links.
std::optional<int> RunCheckCommand(const std::vector<std::string>& args,
                                   const std::string& tool_path);
// Its lines for --help.
std::string CheckUsage();

}  // namespace tools
