// SPDX-License-Identifier: MIT
// CP437 text in readable source.
//
// The door's screens are CP437 bytes, but the source shows them as the glyphs a
// SysOp sees: "»  L∙eave"_cp is converted at compile time from UTF-8 into the
// CP437 bytes 0xAF 0x20 0x20 0x4C 0xF9 ... A character that has no CP437 form
// is a compile error, so a typo in a frame cannot slip into a screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Unicode code points of CP437 bytes 0x80 to 0xFF.
inline constexpr std::array<char32_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Glyphs that a PC screen shows for the control bytes 0x00 to 0x1F (0x00 as a blank).
inline constexpr std::array<char32_t, 32> kCp437Low = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
inline constexpr char32_t kCp437House = 0x2302;  // byte 0x7F

// The code point a screen cell holding CP437 byte b shows.
constexpr char32_t Cp437Glyph(uint8_t b) {
  if (b < 0x20) return kCp437Low[b];
  if (b == 0x7F) return kCp437House;
  if (b < 0x80) return b;
  return kCp437High[b - 0x80];
}

// The CP437 byte for code point cp in text; -1 when CP437 has none.
// ASCII stays ASCII (control characters are controls, not glyphs).
constexpr int Cp437FromUnicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0; i < 128; ++i)
    if (kCp437High[static_cast<size_t>(i)] == cp) return 0x80 + i;
  return -1;
}

// What a UTF-8 byte that is not ASCII starts: how many continuation bytes
// follow it, the bits it carries, and the smallest code point that length may
// carry (a smaller one is an overlong form). extra is 0 for a byte that
// cannot start a character: a continuation byte, or 0xF8 to 0xFF.
struct Utf8Lead {
  char32_t bits = 0;
  char32_t least = 0;
  size_t extra = 0;
};

constexpr Utf8Lead Utf8LeadOf(unsigned char b) {
  if ((b & 0xE0) == 0xC0) return {b & 0x1Fu, 0x80, 1};
  if ((b & 0xF0) == 0xE0) return {b & 0x0Fu, 0x800, 2};
  if ((b & 0xF8) == 0xF0) return {b & 0x07u, 0x10000, 3};
  return {};
}

// Whether a sequence that began with lead and was completed to cp is a
// character: not an overlong form, not a surrogate, not past U+10FFFF.
constexpr bool Utf8Acceptable(char32_t cp, const Utf8Lead& lead) {
  return cp >= lead.least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// One character at the start of UTF-8 text: its code point and the bytes it
// takes. length is 0 when those bytes are not a well-formed character: a
// stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a code point past U+10FFFF.
struct Utf8Char {
  char32_t cp = 0;
  size_t length = 0;
};

constexpr Utf8Char DecodeUtf8Char(std::string_view utf8) {
  if (utf8.empty()) return {};
  const auto b = static_cast<unsigned char>(utf8[0]);
  if (b < 0x80) return {b, 1};
  const Utf8Lead lead = Utf8LeadOf(b);
  if (lead.extra == 0 || utf8.size() <= lead.extra) return {};
  char32_t cp = lead.bits;
  for (size_t k = 1; k <= lead.extra; ++k) {
    const auto c = static_cast<unsigned char>(utf8[k]);
    if ((c & 0xC0) != 0x80) return {};
    cp = cp << 6 | (c & 0x3Fu);
  }
  if (!Utf8Acceptable(cp, lead)) return {};
  return {cp, lead.extra + 1};
}

namespace detail {

template <size_t N>
struct Cp437Literal {
  char data[N]{};
  size_t size = 0;

  consteval Cp437Literal(const char (&utf8)[N]) {
    std::string_view rest(utf8, N - 1);
    while (!rest.empty()) {
      const Utf8Char ch = DecodeUtf8Char(rest);
      if (ch.length == 0) throw "invalid UTF-8 in a CP437 literal";
      rest.remove_prefix(ch.length);
      const int byte = Cp437FromUnicode(ch.cp);
      if (byte < 0) throw "character without a CP437 form";
      data[size++] = static_cast<char>(byte);
    }
  }
};

}  // namespace detail

namespace literals {

// "text"_cp: the CP437 bytes of a UTF-8 literal, as a std::string_view with
// static storage.
template <detail::Cp437Literal L>
constexpr std::string_view operator""_cp() {
  return std::string_view(L.data, L.size);
}

}  // namespace literals

// UTF-8 encoding of one code point, appended to out.
void AppendUtf8(std::string& out, char32_t cp);

// CP437 bytes shown as UTF-8 text (control bytes stay controls).
std::string Cp437ToUtf8(std::string_view cp437);

// UTF-8 text as CP437 bytes; nullopt when the text is not well-formed UTF-8
// or holds a character that CP437 has no byte for. ASCII stays as it is.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

// Bytes from a file somebody else may have written, made safe for a
// terminal: control bytes (C0, DEL, and C1 or bytes that are not UTF-8) are
// shown as \xNN, so nothing reaches the terminal to act on and no line break
// can start a line of its own; every UTF-8 character from U+00A0 on stays.
std::string EscapedText(std::string_view text);

}  // namespace platform
