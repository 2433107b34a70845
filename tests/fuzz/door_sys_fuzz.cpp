// SPDX-License-Identifier: MIT
// DOOR.SYS from any bytes: no crash, no read past the text, and a caller
// within the bounds every later step relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "setup/dropfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup::CallerInfo caller;
  setup::ParseDoorSys(std::string_view(reinterpret_cast<const char*>(data), size), caller);
  if (caller.UserName.size() > 30) std::abort();
  if (caller.LocalMode != (caller.ComPort == 0)) std::abort();
  if (caller.Emulation != 1 && caller.Emulation != 3 && caller.Emulation != 5) std::abort();
  return 0;
}
