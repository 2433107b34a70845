// SPDX-License-Identifier: MIT
#include "comm/utf8.h"

#include "platform/cp437.h"

namespace comm {

namespace {

// A scan of the 128 high glyphs per character: plenty fast for typed keys.
char Cp437Or(char32_t cp, char fallback) {
  const int b = platform::Cp437FromUnicode(cp);
  return b < 0 ? fallback : static_cast<char>(b);
}

}  // namespace

void AppendCp437AsUtf8(std::string_view cp437, std::string& out) {
  for (char ch : cp437) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      platform::AppendUtf8(out, platform::Cp437Glyph(b));
    }
  }
}

void Utf8Decoder::Finish(std::string& out) {
  // Code points below 0x80 only come from overlong forms, refused here.
  out.push_back(platform::Utf8Acceptable(cp_, lead_) ? Cp437Or(cp_, '?') : '?');
}

void Utf8Decoder::Feed(std::string_view in, std::string& out) {
  for (char ch : in) {
    const auto b = static_cast<uint8_t>(ch);
    if (need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        cp_ = (cp_ << 6) | (b & 0x3F);
        if (--need_ == 0) Finish(out);
        continue;
      }
      // Cut short: the broken character is one '?', this byte starts afresh.
      need_ = 0;
      out.push_back('?');
    }
    if (b < 0x80) {
      out.push_back(ch);
      continue;
    }
    lead_ = platform::Utf8LeadOf(b);
    cp_ = lead_.bits;
    need_ = lead_.extra;
    if (need_ == 0) out.push_back('?');  // a stray continuation byte or 0xF8-0xFF
  }
}

}  // namespace comm
