// SPDX-License-Identifier: MIT
// The sample files init puts into a new door directory, built into the tool
// from data/door so that it needs nothing beside itself.
#pragma once

#include <span>
#include <string_view>

namespace tools {

struct SampleFile {
  std::string_view name;
  std::string_view bytes;
};

std::span<const SampleFile> DoorSamples();

}  // namespace tools
