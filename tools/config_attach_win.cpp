#include <iostream>

#include "tools/attach.h"

namespace tools {

std::optional<int> RunAttachCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "attach") return std::nullopt;
  std::cerr << "dezevoz-config attach: not available on Windows; the door's console window is"
               " the SysOp's console.\n";
  return 1;
}

std::string AttachUsage() {
  return "  attach [NODE] [DIR]        (Linux) the local console of a running door on this\n"
         "                             terminal.\n";
}

}  // namespace tools
