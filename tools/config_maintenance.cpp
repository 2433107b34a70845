#include "tools/maintenance.h"

namespace tools {

std::optional<int> RunMaintenanceCommand(const std::vector<std::string>&) { return std::nullopt; }
std::string MaintenanceUsage() { return {}; }

}  // namespace tools
