// SPDX-License-Identifier: MIT
// The activity log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace setup {

// The lines one message becomes (without line ends): the 18-character prefix
// and up to 61 characters, then continuation lines. An empty message is one
// empty line.
std::vector<std::string> FormatLogEntry(std::string_view message, const platform::DateTime& now);
std::string LogBanner(const platform::DateTime& now);

// Appends message to the log file (nothing when file_name is empty); all
// failures are silent except a write error on an opened log.
void AppendLog(const std::string& file_name, std::string_view message,
               const platform::DateTime& now);

}  // namespace setup
