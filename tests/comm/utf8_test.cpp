// SPDX-License-Identifier: MIT
#include "comm/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

using namespace platform::literals;
using namespace std::string_literals;

TEST(Utf8Test, Cp437GoesOutAsUtf8AndControlsStayControls) {
  std::string out;
  // Byte 0x01 stays a control here and does not become its CP437 glyph, while 0xFF becomes the
  // no-break space U+00A0.
  comm::AppendCp437AsUtf8("\x1B[1m\r\n\x07\x01"s + std::string("─é·"_cp) + "\xFF", out);
  EXPECT_EQ(out,
            "\x1B[1m\r\n\x07\x01"
            "─é·\u00A0");
}

TEST(Utf8Test, EveryCp437ByteComesBackThroughTheDecoder) {
  std::string all;
  // The counter is an int because a byte-wide one would wrap after 255 and never end the loop.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8;
  comm::AppendCp437AsUtf8(all, utf8);
  comm::Utf8Decoder d;
  std::string back;
  d.Feed(utf8, back);
  EXPECT_EQ(back, all);
}

TEST(Utf8Test, CharacterSplitAcrossReads) {
  comm::Utf8Decoder d;
  std::string out;
  const std::string box = "═";  // E2 95 90 -> CD
  d.Feed(box.substr(0, 1), out);
  EXPECT_TRUE(d.Pending());
  d.Feed(box.substr(1, 1), out);
  // Two of three bytes have arrived, so nothing is given out yet, not even a question mark.
  EXPECT_EQ(out, "");
  d.Feed(box.substr(2) + "x", out);
  EXPECT_EQ(out, "\xCDx");
  EXPECT_FALSE(d.Pending());
}

struct DecodeCase {
  const char* name;
  std::string in;
  std::string out;
};

// Makes GoogleTest report the case by name.
std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
  return os << c.name;
}

class Utf8DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecodeTest, Decodes) {
  comm::Utf8Decoder d;
  std::string out;
  d.Feed(GetParam().in, out);
  EXPECT_EQ(out, GetParam().out);
}

// One bad or unmappable character gives one question mark, however many bytes it has: the four of
// the emoji give one, as do the two of the overlong slash. A byte that cuts a character short is
// kept, so E2 94 x gives ?x. The smiley is refused because its CP437 byte is 0x01, which the door
// would take for a control key.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8DecodeTest,
                         ::testing::Values(DecodeCase{"ascii", "Hi!\r\x1B", "Hi!\r\x1B"},
                                           DecodeCase{"no_cp437_form", "a€b😀c", "a?b?c"},
                                           DecodeCase{"control_glyph_is_not_a_control", "☺", "?"},
                                           DecodeCase{"stray_continuation",
                                                      "a\x80"
                                                      "b",
                                                      "a?b"},
                                           DecodeCase{"cut_short_by_ascii", "\xE2\x94x", "?x"},
                                           DecodeCase{"overlong_slash", "\xC0\xAF", "?"},
                                           DecodeCase{"surrogate", "\xED\xA0\x80", "?"},
                                           DecodeCase{"beyond_unicode", "\xF4\x90\x80\x80", "?"},
                                           DecodeCase{"invalid_lead",
                                                      "\xFF"
                                                      "a",
                                                      "?a"}));

// The line's decoder takes a character as the whole-text decoder does, also
// when it comes one byte per read: what the one refuses (overlong forms,
// surrogates, code points past U+10FFFF) the other turns into one '?'.
TEST(Utf8DecoderTest, RefusesWhatTheWholeTextDecoderRefusesEvenByteByByte) {
  const char* const kCharacters[] = {
      "\xC3\xA9",          // e-acute
      "\xE2\x94\x8C",      // a box corner
      "\xC0\xAF",          // overlong '/' in two bytes
      "\xE0\x80\xAF",      // ... in three
      "\xF0\x80\x80\xAF",  // ... in four
      "\xE0\x83\xA9",      // overlong e-acute
      "\xED\xA0\x80",      // high surrogate
      "\xED\xBF\xBF",      // low surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF0\x9F\x98\x80",  // a character CP437 has no byte for
  };
  for (const char* c : kCharacters) {
    const std::string in(c);
    const std::string expected = platform::Utf8ToCp437(in).value_or("?");
    comm::Utf8Decoder whole;
    std::string out;
    whole.Feed(in, out);
    EXPECT_EQ(out, expected) << ::testing::PrintToString(in);
    comm::Utf8Decoder split;
    out.clear();
    for (char b : in) split.Feed(std::string_view(&b, 1), out);
    EXPECT_EQ(out, expected) << ::testing::PrintToString(in) << " byte by byte";
    EXPECT_FALSE(split.Pending());
  }
}

}  // namespace
