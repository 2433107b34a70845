// SPDX-License-Identifier: MIT
#include "platform/cp437.h"

namespace platform {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // 0x2551, the glyph of byte 0xBA, becomes E2 95 91.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Box-drawing glyphs take three bytes each, so out may still grow.
  out.reserve(cp437.size() * 2);
  for (char c : cp437) {
    auto b = static_cast<uint8_t>(c);
    // Bytes below 0x80 bypass Cp437Glyph, which would turn a line feed into the glyph 0x25D9.
    AppendUtf8(out, b < 0x80 ? char32_t{b} : Cp437Glyph(b));
  }
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const Utf8Char ch = DecodeUtf8Char(utf8);
    if (ch.length == 0) return std::nullopt;
    utf8.remove_prefix(ch.length);
    const int byte = Cp437FromUnicode(ch.cp);
    if (byte < 0) return std::nullopt;
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

std::string EscapedText(std::string_view text) {
  std::string out;
  auto escape = [&out](uint8_t b) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0xF];
  };
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      if (b < 32 || b == 127)
        escape(b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A whole UTF-8 character from U+00A0 on stays as it is.
    const Utf8Char ch = DecodeUtf8Char(text.substr(i));
    if (ch.length > 0 && ch.cp >= 0xA0) {
      out.append(text.substr(i, ch.length));
      i += ch.length;
    } else {
      escape(b);
      ++i;
    }
  }
  return out;
}

}  // namespace platform
