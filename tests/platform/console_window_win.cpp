// SPDX-License-Identifier: MIT
// The console window's cells and keys, checked without a console (Wine
// started without a display gives a process none).
#include "platform/console_window.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using platform::AppendKeyCodes;
using platform::ConsoleWindowCell;

KEY_EVENT_RECORD Key(WORD vk, WCHAR ch, DWORD state = 0, BOOL down = TRUE, WORD repeat = 1) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = down;
  k.wRepeatCount = repeat;
  k.wVirtualKeyCode = vk;
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = state;
  return k;
}

std::vector<uint8_t> CodesOf(const KEY_EVENT_RECORD& k) {
  std::deque<uint8_t> codes;
  AppendKeyCodes(k, codes);
  return {codes.begin(), codes.end()};
}

TEST(ConsoleWindowKeysTest, TheSysopsKeysAreThePcCodes) {
  struct Case {
    const char* name;
    KEY_EVENT_RECORD key;
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {"F1", Key(VK_F1, 0), {0, 59}},
      {"F10", Key(VK_F10, 0), {0, 68}},
      {"Alt-C", Key('C', L'c', LEFT_ALT_PRESSED), {0, 46}},
      {"Alt-T (right Alt)", Key('T', L't', RIGHT_ALT_PRESSED), {0, 20}},
      {"PgUp", Key(VK_PRIOR, 0), {0, 73}},
      {"PgDn", Key(VK_NEXT, 0), {0, 81}},
      {"Up", Key(VK_UP, 0), {0, 72}},
      {"Down", Key(VK_DOWN, 0), {0, 80}},
      {"Left", Key(VK_LEFT, 0), {0, 75}},
      {"Right", Key(VK_RIGHT, 0), {0, 77}},
      {"Home", Key(VK_HOME, 0), {0, 71}},
      {"End", Key(VK_END, 0), {0, 79}},
      {"Ins", Key(VK_INSERT, 0), {0, 82}},
      {"Del", Key(VK_DELETE, 0), {0, 83}},
      {"a letter", Key('A', L'a'), {'a'}},
      {"Enter", Key(VK_RETURN, L'\r'), {'\r'}},
      {"Esc", Key(VK_ESCAPE, 0x1b), {0x1b}},
      {"Ctrl-C is a key", Key('C', 3, LEFT_CTRL_PRESSED), {3}},
      {"AltGr types its character", Key('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {'@'}},
      {"a CP437 character", Key(0, L'£'), {0x9C}},
      {"a character CP437 lacks", Key(0, L'€'), {}},
      {"a release", Key(VK_F1, 0, 0, FALSE), {}},
      {"Shift alone", Key(VK_SHIFT, 0, SHIFT_PRESSED), {}},
      {"held down three times", Key(VK_DOWN, 0, 0, TRUE, 3), {0, 80, 0, 80, 0, 80}},
  };
  for (const Case& c : cases) EXPECT_EQ(CodesOf(c.key), c.codes) << c.name;
}

TEST(ConsoleWindowCellsTest, GlyphsAndTheAttributeByte) {
  struct Case {
    const char* name;
    platform::Cell cell;
    WCHAR glyph;
    WORD attributes;
  };
  const Case cases[] = {
      {"a letter, light grey on black", {'A', 0x07}, L'A', 0x07},
      {"a shade block", {0xB1, 0x1E}, 0x2592, 0x1E},
      {"a box corner", {0xC9, 0x4F}, 0x2554, 0x4F},
      {"a half block", {0xDC, 0x0F}, 0x2584, 0x0F},
      {"NUL is a blank", {0x00, 0x07}, L' ', 0x07},
      // Blink: the console has none, so the bit is the bright background.
      {"blinking yellow on red", {'*', 0xCE}, L'*', 0xCE},
  };
  for (const Case& c : cases) {
    const CHAR_INFO out = ConsoleWindowCell(c.cell);
    EXPECT_EQ(out.Char.UnicodeChar, c.glyph) << c.name;
    EXPECT_EQ(out.Attributes, c.attributes) << c.name;
  }
  // The console's own bits say the same: blink is BACKGROUND_INTENSITY.
  EXPECT_EQ(ConsoleWindowCell({'x', 0x80}).Attributes, BACKGROUND_INTENSITY);
  EXPECT_EQ(ConsoleWindowCell({'x', 0x0F}).Attributes,
            FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY);
}

}  // namespace
