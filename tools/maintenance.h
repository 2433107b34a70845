// SPDX-License-Identifier: MIT
// SysOp maintenance commands of dezevoz-config that look after the note:
// show, clear, regenerate the bulletins, remove a stale node flag.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools {

// Runs args[0] when it names a maintenance command and returns its exit code;
// nullopt when args[0] is not one of them.
std::optional<int> RunMaintenanceCommand(const std::vector<std::string>& args);
// Lines for the tool's usage text.
std::string MaintenanceUsage();

}  // namespace tools
