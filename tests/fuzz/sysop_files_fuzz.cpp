// SPDX-License-Identifier: MIT
// The lockout list and the filter file from any bytes: at most 20 entries of
// at most 30 upper-case characters, and no comment ever locks anybody out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/sysop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto words = app::ParseFilterWords(text);
  if (words.size() > 20) std::abort();
  for (const std::string& w : words) {
    if (w.empty() || w.size() > 30 || w[0] == ';') std::abort();
    for (char c : w)
      if (c >= 'a' && c <= 'z') std::abort();
  }
  if (app::IsLockedOut(text, ";Comment")) std::abort();
  app::IsLockedOut(text, "Jane Doe");
  return 0;
}
