// SPDX-License-Identifier: MIT
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace platform::literals;

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::optional<std::string> cp437;
};

TEST(Utf8ToCp437Test, WellFormedTextOnly) {
  const Utf8Case cases[] = {
      {"ASCII and controls as they are", "Zo\x01\t~", "Zo\x01\t~"},
      {"two-byte e-acute", "\xC3\xA9", "\x82"},
      {"three-byte box piece", "\xE2\x95\x90", "\xCD"},
      {"empty", "", ""},
      {"overlong 'A'", "\xC1\x81", std::nullopt},
      {"overlong NUL", "\xC0\x80", std::nullopt},
      {"overlong e-acute in three bytes", "\xE0\x83\xA9", std::nullopt},
      {"overlong box piece in four bytes", "\xF0\x82\x95\x90", std::nullopt},
      {"high surrogate", "\xED\xA0\x80", std::nullopt},
      {"low surrogate", "\xED\xBF\xBF", std::nullopt},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"stray continuation byte", "a\x80", std::nullopt},
      {"cut short", "a\xC3", std::nullopt},
      {"cut short by another character", "\xE2\x95z", std::nullopt},
      {"lead byte F8", "\xF8\x88\x80\x80\x80", std::nullopt},
      {"no CP437 form", "\xE6\x97\xA5", std::nullopt},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(platform::Utf8ToCp437(c.utf8), c.cp437) << c.name;
}

TEST(Utf8ToCp437Test, EveryCp437GlyphAbove127ComesBack) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string utf8;
    platform::AppendUtf8(utf8, platform::Cp437Glyph(static_cast<uint8_t>(b)));
    EXPECT_EQ(platform::Utf8ToCp437(utf8), std::string(1, static_cast<char>(b))) << b;
  }
}

TEST(DecodeUtf8CharTest, LengthOfTheFirstCharacter) {
  EXPECT_EQ(platform::DecodeUtf8Char("\xF0\x9F\x98\x80!").length, 4u);
  EXPECT_EQ(platform::DecodeUtf8Char("\xF0\x9F\x98\x80!").cp, char32_t{0x1F600});
  EXPECT_EQ(platform::DecodeUtf8Char("").length, 0u);
  static_assert(platform::DecodeUtf8Char("\xC3\xA9").cp == 0xE9);
}

TEST(Cp437LiteralTest, GlyphsBecomeTheirBytes) {
  EXPECT_EQ("»  L∙eave"_cp,
            "\xAF  L\xF9"
            "eave");
}

// Text from a file others may write reaches the SysOp's terminal with
// nothing in it for the terminal to act on, and no line break of its own.
TEST(EscapedTextTest, ShowsEveryControlByteAndKeepsReadableText) {
  const std::pair<std::string, std::string> cases[] = {
      {"/var/bbs/DEZEVOZ.LOG", "/var/bbs/DEZEVOZ.LOG"},
      {"Zo\xC3\xAB \xCE\xA9", "Zo\xC3\xAB \xCE\xA9"},  // UTF-8 stays
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"a\r\nok: forged", "a\\x0d\\x0aok: forged"},
      {"tab\tdel\x7f", "tab\\x09del\\x7f"},
      {"C1 \xC2\x9B"
       "2J",
       "C1 \\xc2\\x9b2J"},              // a CSI in UTF-8 is still a CSI
      {"latin1 \xE9", "latin1 \\xe9"},  // not UTF-8
      {std::string("nul\0", 4), "nul\\x00"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(platform::EscapedText(text), shown) << text;
}

// Where UTF-8 ends and stray bytes begin: each byte of a sequence that is
// not a whole character is shown on its own, the first character past the
// C1 controls stays.
TEST(EscapedTextTest, BytesOfBrokenUtf8AreShownOneByOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x9b"
       "2J",
       "\\x9b2J"},                            // a lone C1 byte
      {"\xc2\xa0", "\xc2\xa0"},               // U+00A0, the first that stays
      {"\xe2\x88", "\\xe2\\x88"},             // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},             // an overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(platform::EscapedText(text), shown) << text;
}

}  // namespace
