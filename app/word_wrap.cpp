// SPDX-License-Identifier: MIT
// Word wrap, as both note editors do it.
#include "app/word_wrap.h"

#include <string>

#include "app/filter.h"
#include "app/note_text.h"
#include "term/output.h"

namespace app {

// The typed character that overflows the line pulls the last word with it
// into the next line. It was never echoed, so erasing the word also wipes
// the break character before it from view.
std::string WrapWord(Door& d, std::string& line, size_t limit, uint8_t typed) {
  line.push_back(static_cast<char>(typed));
  FilterLine(d, line);
  std::string word;
  while (!line.empty() && !IsWordBreak(line.back())) {
    word.insert(word.begin(), line.back());
    line.pop_back();
  }
  std::string carry;
  if (line.empty()) {
    // One unbroken run: break it hard at the limit.
    line = word.substr(0, limit);
    carry = word.size() > limit ? word.substr(limit) : std::string();
  } else {
    for (size_t i = 0; i < word.size(); ++i) term::WriteText(d.Term, "\x08 \x08");
    carry = word;
  }
  TrimTrailingBlanks(line);
  return carry;
}

}  // namespace app
