// `dezevoz-config attach`: the local console of a running door on this
// terminal, through the door's console socket.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools {

// Runs args[0] when it is "attach" and returns its exit code; nullopt when
// args[0] is another command.
std::optional<int> RunAttachCommand(const std::vector<std::string>& args);
// Lines for the tool's usage text.
std::string AttachUsage();

}  // namespace tools
