// SPDX-License-Identifier: MIT
// The caller's terminal speaks UTF-8 (switch /U): the door's CP437 output is
// sent as UTF-8 and what the caller types is read back as CP437.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace comm {

// Appends the UTF-8 form of CP437 bytes. Control bytes (0-31, 127) stay
// controls: they carry the escape sequences, line ends and bells.
void AppendCp437AsUtf8(std::string_view cp437, std::string& out);

// Streaming UTF-8 to CP437: a character may arrive split across reads.
//
// A character that CP437 has no byte for, and every malformed piece (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate),
// becomes one '?', so the caller sees that something was typed and nothing
// foreign reaches a note. ASCII is passed through as is; the PC glyphs of the
// control bytes (☺, ♪, ...) are not turned back into controls.
class Utf8Decoder {
 public:
  void Feed(std::string_view in, std::string& out);
  // Bytes of an unfinished character are held.
  bool Pending() const { return need_ != 0; }

 private:
  void Finish(std::string& out);

  platform::Utf8Lead lead_;  // what the character being read began with
  char32_t cp_ = 0;
  size_t need_ = 0;  // continuation bytes still expected
};

}  // namespace comm
