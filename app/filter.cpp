// SPDX-License-Identifier: MIT
// The SysOp's word filter over note lines.
#include <string>
#include <string_view>

#include "app/filter.h"
#include "term/output.h"

namespace app {

namespace {

constexpr std::string_view kRandomMaskChars = "!@#$^&*";

bool FilterActive(const Door& d) {
  return d.Config().FilterEnabled && !d.Data.FilterWords.empty();
}

// Masks line[pos, pos + n) and keeps the upper-cased copy in step with it.
void MaskAt(Door& d, std::string& line, std::string& upper, size_t pos, size_t n) {
  const uint8_t mask = d.Config().FilterChar;
  for (size_t i = pos; i < pos + n; ++i) {
    char c = static_cast<char>(mask);
    if (mask == '@') c = kRandomMaskChars[d.Term.random.Next(kRandomMaskChars.size())];
    line[i] = c;
    upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

}  // namespace

void FilterLine(Door& d, std::string& line) {
  if (!FilterActive(d)) return;
  std::string upper = term::UpperText(line);
  for (const std::string& entry : d.Data.FilterWords) {
    if (entry.empty()) continue;
    // Each occurrence is masked once and the search goes on after it. The
    // mask character (or a random one) may itself spell the entry again, and
    // searching the whole line anew would then never end; when it cannot,
    // this gives the same line as masking the leftmost occurrence until
    // there is none.
    size_t pos = upper.find(entry);
    while (pos != std::string::npos) {
      MaskAt(d, line, upper, pos, entry.size());
      pos = upper.find(entry, pos + entry.size());
    }
  }
}

std::pair<int, int> MaskFirstFilteredWord(Door& d, std::string& line) {
  if (!FilterActive(d)) return {0, 0};
  std::string upper = term::UpperText(line);
  for (const std::string& entry : d.Data.FilterWords) {
    if (entry.empty()) continue;
    const size_t pos = upper.find(entry);
    if (pos == std::string::npos) continue;
    MaskAt(d, line, upper, pos, entry.size());
    return {static_cast<int>(pos) + 1, static_cast<int>(entry.size())};
  }
  return {0, 0};
}

}  // namespace app
