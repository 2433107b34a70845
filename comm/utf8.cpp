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
  const bool bad = cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF);
  // Code points below 0x80 only come from overlong forms, caught above.
  out.push_back(bad ? '?' : Cp437Or(cp_, '?'));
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
    } else if ((b & 0xE0) == 0xC0) {
      cp_ = b & 0x1F;
      min_ = 0x80;
      need_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp_ = b & 0x0F;
      min_ = 0x800;
      need_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp_ = b & 0x07;
      min_ = 0x10000;
      need_ = 3;
    } else {
      out.push_back('?');  // a stray continuation byte or 0xF8-0xFF
    }
  }
}

}  // namespace comm
