// SPDX-License-Identifier: MIT
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/random.h"

namespace {

using platform::KeyDecoder;
namespace scan = platform::scan;

using Keys = std::vector<int>;

Keys Drain(KeyDecoder& d) {
  Keys out;
  while (d.HasKey()) out.push_back(d.TakeKey());
  return out;
}

// Everything at time 0, then enough silence for any Esc to count.
Keys Decode(std::string_view bytes) {
  KeyDecoder d;
  for (char c : bytes) d.Add(static_cast<uint8_t>(c), 0);
  d.Timeout(1000);
  return Drain(d);
}

Keys Ext(uint8_t code) {
  return {0, code};
}

TEST(AltLetterTest, PcScanCodes) {
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  const int codes[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                       33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(scan::AltLetter(letters[i]), codes[i]) << letters[i];
    EXPECT_EQ(scan::AltLetter(static_cast<char>(letters[i] - 32)), codes[i]) << letters[i];
  }
  EXPECT_EQ(scan::AltLetter('c'), scan::kAltC);
  EXPECT_EQ(scan::AltLetter('t'), scan::kAltT);
  EXPECT_EQ(scan::AltLetter('x'), scan::kAltX);
  EXPECT_EQ(scan::AltLetter('1'), 0);
  EXPECT_EQ(scan::AltLetter('@'), 0);
}

TEST(CursorLetterTest, TheCursorLettersAndNoOther) {
  EXPECT_EQ(scan::CursorLetter('A'), scan::kUp);
  EXPECT_EQ(scan::CursorLetter('B'), scan::kDown);
  EXPECT_EQ(scan::CursorLetter('C'), scan::kRight);
  EXPECT_EQ(scan::CursorLetter('D'), scan::kLeft);
  EXPECT_EQ(scan::CursorLetter('H'), scan::kHome);
  for (uint8_t b : {'E', 'F', 'G', 'K', 'P', 'R', 'c', '~', 'a'})
    EXPECT_EQ(scan::CursorLetter(b), 0) << b;
}

TEST(KeyDecoderTest, TerminalForms) {
  struct Case {
    const char* bytes;
    Keys keys;
  } cases[] = {
      {"a", {'a'}},
      {"\r", {13}},
      {"\x03", {3}},  // Ctrl-C is a key
      {"\x13", {19}},
      {"\x7f", {8}},  // the terminal's Backspace
      {"\x08", {8}},
      {"\x1b[A", Ext(scan::kUp)},
      {"\x1b[B", Ext(scan::kDown)},
      {"\x1b[C", Ext(scan::kRight)},
      {"\x1b[D", Ext(scan::kLeft)},
      {"\x1bOA", Ext(scan::kUp)},
      {"\x1bOB", Ext(scan::kDown)},
      {"\x1bOC", Ext(scan::kRight)},
      {"\x1bOD", Ext(scan::kLeft)},
      {"\x1b[H", Ext(scan::kHome)},
      {"\x1b[1~", Ext(scan::kHome)},
      {"\x1b[7~", Ext(scan::kHome)},
      {"\x1bOH", Ext(scan::kHome)},
      {"\x1b[F", Ext(scan::kEnd)},
      {"\x1b[4~", Ext(scan::kEnd)},
      {"\x1b[8~", Ext(scan::kEnd)},
      {"\x1bOF", Ext(scan::kEnd)},
      {"\x1b[2~", Ext(scan::kIns)},
      {"\x1b[3~", Ext(scan::kDel)},
      {"\x1b[5~", Ext(scan::kPgUp)},
      {"\x1b[6~", Ext(scan::kPgDn)},
      {"\x1bOP", Ext(59)},
      {"\x1bOQ", Ext(60)},
      {"\x1bOR", Ext(61)},
      {"\x1bOS", Ext(62)},
      {"\x1b[11~", Ext(59)},
      {"\x1b[12~", Ext(60)},
      {"\x1b[13~", Ext(61)},
      {"\x1b[14~", Ext(62)},
      {"\x1b[15~", Ext(63)},
      {"\x1b[17~", Ext(64)},
      {"\x1b[18~", Ext(65)},
      {"\x1b[19~", Ext(66)},
      {"\x1b[20~", Ext(67)},
      {"\x1b[21~", Ext(68)},
      {"\x1b[[A", Ext(59)},  // Linux console F1
      {"\x1b[[E", Ext(63)},
      // Modifiers decode to the key itself.
      {"\x1b[1;5A", Ext(scan::kUp)},
      {"\x1b[1;2D", Ext(scan::kLeft)},
      {"\x1b[5;5~", Ext(scan::kPgUp)},
      {"\x1b[1;3P", Ext(59)},
      {"\x1b[15;2~", Ext(63)},
      // Alt and a letter.
      {"\x1b"
       "c",
       Ext(46)},
      {"\x1b"
       "C",
       Ext(46)},
      {"\x1bt", Ext(20)},
      {"\x1bx", Ext(45)},
      // Swallowed whole: unknown, private and oversized sequences.
      {"\x1b[99~x", {'x'}},
      {"\x1b[Zx", {'x'}},
      {"\x1b[<0;10;20Mx", {'x'}},
      {"\x1b[200~hi\x1b[201~", {'h', 'i'}},
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20Ax", {'x'}},
      {"\x1bO~x", {'x'}},
      // An Esc that begins nothing known.
      {"\x1b", {27}},
      {"\x1b\x1b", {27, 27}},
      {"\x1b"
       "1",
       {27, '1'}},
      {"\x1b\r", {27, 13}},
      {"\x1b[", {27, '['}},
      {"\x1bO", Ext(24)},  // Alt-O, known only by the silence
      {"\x1b[12", {}},     // a fragment the silence ends is dropped
      // A control byte breaks a sequence off and counts on its own.
      {"\x1b[1\rz", {13, 'z'}},
      // UTF-8 to CP437; what CP437 lacks is dropped.
      {"\xc3\xa9", {0x82}},
      {"\xe2\x96\x91", {0xB0}},
      {"\xe2\x82\xac", {}},  // euro sign
      {"\xf0\x9f\x98\x80x", {'x'}},
      // Bytes that cannot be UTF-8 pass through.
      {"\x82", {0x82}},
      {"\xff\xfe", {0xFF, 0xFE}},
      {"\xc0\x80", {0xC0, 0x80}},
      {"\xe9t", {0xE9, 't'}},                // Latin-1 e-acute, then a letter
      {"\xe9", {0xE9}},                      // alone: the silence gives it back
      {"\xe0\x80\x80", {0xE0, 0x80, 0x80}},  // overlong
      {"\xed\xa0\x80", {0xED, 0xA0, 0x80}},  // surrogate
      {"\xc3\x1b[A", {0xC3, 0, scan::kUp}},
  };
  for (const Case& c : cases) {
    std::string bytes(c.bytes);
    std::string shown;
    for (char ch : bytes) shown += std::to_string(static_cast<uint8_t>(ch)) + " ";
    EXPECT_EQ(Decode(bytes), c.keys) << shown;
  }
}

TEST(KeyDecoderTest, ANulByteIsNeverTakenForAnExtendedKey) {
  // Ctrl-@ (Ctrl-Space on most terminals) is the PC's extended key 0, 3, so
  // the "H" after it stays a letter instead of becoming the Up arrow.
  EXPECT_EQ(Decode(std::string("\0H", 2)), (Keys{0, 3, 'H'}));
}

TEST(KeyDecoderTest, SplitAcrossAddsDecodesTheSame) {
  const std::string stream =
      "ab\x1b[A\x1b[1;5C\x1bOP\x1b[21~\xc3\xa9\x1b"
      "c\x7f\x1b[[B\x1b[99~z\x82";
  Keys whole = Decode(stream);
  ASSERT_FALSE(whole.empty());
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    KeyDecoder d;
    Keys got;
    for (size_t i = 0; i < stream.size(); ++i) {
      d.Add(static_cast<uint8_t>(stream[i]), 10);
      // Keys taken between the parts, as a reader would.
      if (i + 1 == cut) got = Drain(d);
    }
    d.Timeout(1000);
    Keys rest = Drain(d);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, whole) << "cut at " << cut;
  }
}

TEST(KeyDecoderTest, ALoneEscWaitsForTheSilence) {
  KeyDecoder d;
  d.Add(27, 1000);
  EXPECT_FALSE(d.HasKey());
  EXPECT_EQ(d.Deadline(), 1000 + KeyDecoder::kEscTimeoutMs);
  d.Timeout(1049);
  EXPECT_FALSE(d.HasKey());
  d.Timeout(1050);
  EXPECT_EQ(Drain(d), Keys{27});
  EXPECT_EQ(d.Deadline(), std::nullopt);
  d.Timeout(5000);
  EXPECT_FALSE(d.HasKey());
}

TEST(KeyDecoderTest, TheRestOfASequenceWithinTheTimeoutStillCounts) {
  KeyDecoder d;
  d.Add(27, 0);
  d.Timeout(49);
  d.Add('[', 49);
  // Silence is counted from the latest byte of the sequence.
  d.Add('1', 98);
  d.Timeout(147);
  EXPECT_FALSE(d.HasKey());
  d.Add('B', 147);
  EXPECT_EQ(Drain(d), Ext(scan::kDown));
}

TEST(KeyDecoderTest, BytesAfterTheSilenceAreNewKeys) {
  KeyDecoder d;
  d.Add(27, 0);
  // No Timeout() call in between: the later byte still finds the Esc expired.
  d.Add('c', 50);
  EXPECT_EQ(Drain(d), (Keys{27, 'c'}));
}

TEST(KeyDecoderTest, EndlessSequenceStaysBounded) {
  KeyDecoder d;
  d.Add(27, 0);
  d.Add('[', 0);
  for (int i = 0; i < 100000; ++i) d.Add('1', 0);
  d.Add('A', 0);
  d.Add('q', 0);
  EXPECT_EQ(Drain(d), Keys{'q'});
}

// Strangers' noise: whatever arrives, an extended key is always a 0 and a
// scan code the door knows, and silence leaves nothing pending.
TEST(KeyDecoderTest, NoiseNeverGivesAMalformedKey) {
  const std::string alphabet =
      "\x1b\x1b\x1b[[O0123456789;;~~ABCDHFPQRSacxz\x7f\r\x03\xc3\xa9\xe2\x96\xff" +
      std::string(1, '\0');
  const std::set<int> known = {3,  59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 73, 75, 77,
                               79, 80, 81, 82, 83, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30,
                               31, 32, 33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  platform::Random random;
  random.Seed(1996);
  KeyDecoder d;
  int64_t now = 0;
  bool after_zero = false;
  for (int i = 0; i < 200000; ++i) {
    d.Add(static_cast<uint8_t>(alphabet[random.Next(static_cast<uint32_t>(alphabet.size()))]), now);
    now += random.Next(4) == 0 ? 60 : 1;
    while (d.HasKey()) {
      int key = d.TakeKey();
      if (after_zero) {
        ASSERT_TRUE(known.count(key)) << key << " at " << i;
      }
      after_zero = !after_zero && key == 0;
    }
  }
  d.Timeout(now + 1000);
  while (d.HasKey()) {
    int key = d.TakeKey();
    if (after_zero) {
      ASSERT_TRUE(known.count(key)) << key;
    }
    after_zero = !after_zero && key == 0;
  }
  EXPECT_FALSE(after_zero);
  EXPECT_EQ(d.Deadline(), std::nullopt);
}

TEST(KeyDecoderTest, TakeKeyWithNothingWaitingIsZero) {
  KeyDecoder d;
  EXPECT_EQ(d.TakeKey(), 0);
}

}  // namespace
