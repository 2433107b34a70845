// SPDX-License-Identifier: MIT
#include "term/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/random.h"
#include "tests/support/term_harness.h"

namespace {

// What the door leaves untouched unless an "m" or "J" sequence hands back.
constexpr uint8_t kUntouched = 99;

// Selects the entry points a case runs through. The single values serve input such as ESC [6n,
// which the character entry shows at once and the string entry goes on collecting.
enum class Entry { kBoth, kChar, kText };

// The interpreter writes through fg and bg, so a handed-back colour shows as a change from 99, and
// a 99 that is still there means no colours came back.
struct Screen {
  platform::Console console;
  term::LocalInterpreter interp;
  uint8_t fg = kUntouched;
  uint8_t bg = kUntouched;

  // Rows 1 to 24 form the window. Row 25 lies outside it, which is why a jump to row 25, or 24
  // rows down from row 1, leaves the cursor where it was.
  Screen() { console.SetWindow(1, 24); }

  void Text(std::string_view s) { interp.InterpretText(console, s, fg, bg); }
  // Makes one call per byte, so whatever belongs to an unfinished sequence has to survive in the
  // interpreter between the calls.
  void Chars(std::string_view s) {
    for (char c : s) interp.InterpretChar(console, static_cast<uint8_t>(c), fg, bg);
  }
  void Feed(std::string_view s, bool string_entry) { string_entry ? Text(s) : Chars(s); }
};

// One input with the end state it must leave. Foregrounds are PC numbers as the interpreter
// returns them: bold adds 8 and blink adds 128, so bright red is 4 + 8 = 12 and blinking blue is 1
// + 128 = 129.
struct Case {
  const char* name;
  std::string input;
  std::string screen;  // rows 1 to 3, trailing blanks removed
  int x, y;
  int fg, bg;
  int attr = -1;  // console text attribute afterwards; -1: not checked
  Entry entry = Entry::kBoth;
};

std::string Rows(const std::string& first, const std::string& second = "",
                 const std::string& third = "") {
  return first + "\n" + second + "\n" + third;
}

class InterpreterCaseTest : public ::testing::TestWithParam<Case> {};

// Each pass builds a new Screen, since Bold, a kept buffer or a moved cursor from the first entry
// point would change the result of the second.
TEST_P(InterpreterCaseTest, RendersLikeTheDoorsScreensExpect) {
  const Case& c = GetParam();
  for (bool string_entry : {false, true}) {
    if (c.entry == Entry::kChar && string_entry) continue;
    if (c.entry == Entry::kText && !string_entry) continue;
    SCOPED_TRACE(string_entry ? "string entry" : "one-character entry");
    Screen s;
    s.Feed(c.input, string_entry);
    EXPECT_EQ(s.console.Text(1, 3), c.screen);
    EXPECT_EQ(s.console.WhereX(), c.x);
    EXPECT_EQ(s.console.WhereY(), c.y);
    EXPECT_EQ(s.fg, c.fg);
    EXPECT_EQ(s.bg, c.bg);
    if (c.attr >= 0) {
      EXPECT_EQ(s.console.TextAttr(), c.attr);
    }
  }
}

constexpr int U = kUntouched;

// googletest accepts only letters, digits and underscores in these names, and they must be unique
// within one instantiation.
std::string CaseName(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

// The attribute holds the foreground in the low four bits, the background from bit 4 and blink in
// bit 7. In BoldOnBlueBrightensLastForeground green 2 becomes 10 and blue is 1, giving 0x1A. Order
// inside a sequence counts: "1;31" gives 12, but in "31;1" the colour is taken before the bold and
// stays 4. After a reset the base is 7, so bold and blink together make 7 + 8 + 128 = 143.
INSTANTIATE_TEST_SUITE_P(
    Colours, InterpreterCaseTest,
    ::testing::Values(
        Case{"BoldRed", "\x1b[1;31mAB", Rows("AB"), 3, 1, 12, 0, 0x0C},
        Case{"ResetAfterBoldRed", "\x1b[1;31mA\x1b[0mB", Rows("AB"), 3, 1, 7, 0, 0x07},
        Case{"BoldAfterColourIsPlainRed", "\x1b[31;1mA", Rows("A"), 2, 1, 4, 0, 0x04},
        Case{"BlinkingBlue", "\x1b[5;34m", Rows(""), 1, 1, 129, 0, 0x81},
        Case{"ResetBoldCyan", "\x1b[0;1;36m", Rows(""), 1, 1, 11, 0, 0x0B},
        Case{"BoldOnBlueBrightensLastForeground", "\x1b[0;32m\x1b[1;44m", Rows(""), 1, 1, 10, 1,
             0x1A},
        Case{"BareMBrightens", "\x1b[0;32m\x1b[m", Rows(""), 1, 1, 10, 0, 0x0A},
        Case{"BareJBrightens", "\x1b[0;32m\x1b[J", Rows(""), 1, 1, 10, 0, 0x0A},
        Case{"EraseKeepsColours", "\x1b[0;32mXYZ\x1b[2J", Rows(""), 1, 1, 2, 0, 0x02},
        Case{"ResetWithBackgroundOnly", "\x1b[0;44m", Rows(""), 1, 1, 7, 1, 0x17},
        Case{"ResetWithForegroundDropsBackground", "\x1b[44m\x1b[0;31m", Rows(""), 1, 1, 4, 0,
             0x04},
        Case{"ResetThenBold", "\x1b[0;1m", Rows(""), 1, 1, 15, 0, 0x0F},
        Case{"ResetThenBlink", "\x1b[0;5m", Rows(""), 1, 1, 135, 0, 0x87},
        Case{"ResetThenBoldBlink", "\x1b[0;1;5m", Rows(""), 1, 1, 143, 0, 0x8F},
        Case{"BoldCarriesOver", "\x1b[1m\x1b[32m", Rows(""), 1, 1, 10, 0, 0x0A},
        Case{"BackgroundHandsBackOwnForeground", "\x1b[0;32m\x1b[44m", Rows(""), 1, 1, 2, 1, 0x12},
        // 137 is read as 13 and 7, neither a colour: a bare brightening.
        Case{"ThreeDigitsSplit", "\x1b[0m\x1b[137m", Rows(""), 1, 1, 15, 0, 0x0F},
        // 100 is read as 10 and 0: a reset.
        Case{"HundredIsTenAndReset", "\x1b[1;31m\x1b[100m", Rows(""), 1, 1, 7, 0, 0x07}),
    CaseName);

// A move that would leave the window is dropped whole, not cut short at the edge: from column 1,
// 79 to the right reaches 80, while 80 to the right stays at 1. Counts use two digits at most, so
// 100 is taken as 10 and ends in column 11. In "[;15H" the fourth character is the 5, hence column
// 5. No case here hands back colours.
INSTANTIATE_TEST_SUITE_P(
    Cursor, InterpreterCaseTest,
    ::testing::Values(Case{"ClearToEndOfLine", "ABCDE\x1b[3D\x1b[K", Rows("AB"), 3, 1, U, U},
                      Case{"ClearToEndOfLineLowerK", "ABCDE\x1b[3D\x1b[k", Rows("AB"), 3, 1, U, U},
                      Case{"RowAndColumn", "\x1b[12;40H", Rows(""), 40, 12, U, U},
                      Case{"RowAndColumnF", "\x1b[5;10f", Rows(""), 10, 5, U, U},
                      Case{"OneDigitRowTwoDigitColumn", "\x1b[3;45H", Rows(""), 45, 3, U, U},
                      Case{"Home", "AB\x1b[H", Rows("AB"), 1, 1, U, U},
                      Case{"RowOnly", "\x1b[7H", Rows(""), 1, 7, U, U},
                      Case{"RowAndEmptyColumn", "\x1b[7;H", Rows(""), 1, 7, U, U},
                      // Without a row the column is read at the fourth character.
                      Case{"NoRowShortColumn", "\x1b[;5H", Rows(""), 1, 1, U, U},
                      Case{"NoRowTwoDigitColumn", "\x1b[;15H", Rows(""), 5, 1, U, U},
                      Case{"RowBelowWindowIgnored", "AB\x1b[25;1H", Rows("AB"), 3, 1, U, U},
                      Case{"RowFarOutIgnored", "AB\x1b[30;5H", Rows("AB"), 3, 1, U, U},
                      Case{"ColumnOutIgnored", "AB\x1b[5;90H", Rows("AB"), 3, 1, U, U},
                      Case{"ZeroesIgnored", "AB\x1b[0;0H", Rows("AB"), 3, 1, U, U},
                      Case{"RightOne", "\x1b[C", Rows(""), 2, 1, U, U},
                      Case{"RightZero", "\x1b[0C", Rows(""), 1, 1, U, U},
                      Case{"RightToEdge", "\x1b[79C", Rows(""), 80, 1, U, U},
                      Case{"RightPastEdgeSkipped", "\x1b[80C", Rows(""), 1, 1, U, U},
                      Case{"RightThirdDigitLost", "\x1b[100C", Rows(""), 11, 1, U, U},
                      Case{"UpToTop", "\x1b[5;3H\x1b[4A", Rows(""), 3, 1, U, U},
                      Case{"UpPastTopSkipped", "\x1b[5;3H\x1b[5A", Rows(""), 3, 5, U, U},
                      Case{"UpOne", "\x1b[5;3H\x1b[A", Rows(""), 3, 4, U, U},
                      Case{"DownOne", "\x1b[B", Rows(""), 1, 2, U, U},
                      Case{"DownToWindowBottom", "\x1b[23B", Rows(""), 1, 24, U, U},
                      Case{"DownIntoStatusLineIgnored", "\x1b[24B", Rows(""), 1, 1, U, U},
                      Case{"LeftToEdge", "\x1b[1;10H\x1b[9D", Rows(""), 1, 1, U, U},
                      Case{"LeftPastEdgeSkipped", "\x1b[1;10H\x1b[10D", Rows(""), 10, 1, U, U},
                      Case{"LeftOne", "\x1b[1;10H\x1b[D", Rows(""), 9, 1, U, U},
                      Case{"SaveAndRestore", "\x1b[5;10H\x1b[s\x1b[H\x1b[u", Rows(""), 10, 5, U, U},
                      Case{"RestoreWithoutSaveIgnored", "AB\x1b[u", Rows("AB"), 3, 1, U, U}),
    CaseName);

// Control characters inside a sequence differ in effect. A tab or form feed acts at once and the
// sequence goes on, so "3", tab, "1m" still means 31. In CrSuspendsSequence "ABX" leaves the
// cursor in column 4, and the kept 3, not the 2, moves it to 7. Ctrl-N ends the collecting and
// shows the buffer followed by a line break, hence column 1 of row 2.
INSTANTIATE_TEST_SUITE_P(
    Controls, InterpreterCaseTest,
    ::testing::Values(
        Case{"EscNotFollowedByBracket", "\x1b(AB",
             Rows("\x1b"
                  "AB"),
             4, 1, U, U},
        Case{"AbandonedSequenceClearsBold", "\x1b[1m\x1b(\x1b[31mX", Rows("\x1bX"), 3, 1, 4, 0,
             0x04},
        Case{"EscInsideKeepsBuffer", "\x1b[1;\x1b[31mX", Rows("X"), 2, 1, 12, 0, 0x0C},
        // The CR is not written, and the suspended "3" becomes the count.
        Case{"CrSuspendsSequence", "AB\x1b[3\rX\x1b[2C", Rows("ABX"), 7, 1, U, U},
        Case{"CrJoinsNextSequence", "\x1b[1\r\x1b[31mX", Rows("X"), 2, 1, 12, 0, 0x0C},
        Case{"TabAtColumnOne", "\t", Rows(""), 8, 1, U, U},
        Case{"TabAtMultipleOfEight", "ABCDEFG\t", Rows("ABCDEFG"), 16, 1, U, U},
        Case{"TabAtLastColumnWraps", "\x1b[1;80H\t", Rows(""), 8, 2, U, U},
        Case{"TabInsideSequence", "\x1b[3\t1mX", Rows("       X"), 9, 1, 4, 0, 0x04},
        Case{"FormFeedClears", "ABC\x0C", Rows(""), 1, 1, U, U},
        Case{"FormFeedInsideSequence", "AB\x1b[1\x0C;31mX", Rows("X"), 2, 1, 12, 0, 0x0C},
        Case{"ConsoleActsOnLineControls", "AB\bC\r\nD", Rows("AC", "D"), 2, 2, U, U},
        Case{"CtrlNShowsTheBuffer", "\x1b[5\x0E", Rows("[5\x0E"), 1, 2, U, U},
        Case{"UnknownRunsOnToAnEnd", "\x1b[?7hxy\x1b[0m", Rows(""), 1, 1, 7, 0, 0x07},
        Case{"StatusRequestShownByCharEntry", "\x1b[6n", Rows("[6n"), 1, 2, U, U, -1, Entry::kChar},
        Case{"StatusRequestCollectedByTextEntry", "\x1b[6n", Rows(""), 1, 1, U, U, -1,
             Entry::kText},
        Case{"StatusRequestThenTextByCharEntry", "\x1b[6nxy\x1b[0m", Rows("[6n", "xy"), 3, 2, 7, 0,
             0x07, Entry::kChar},
        Case{"StatusRequestRunsOnInTextEntry", "\x1b[6nxy\x1b[0m", Rows(""), 1, 1, 7, 0, 0x07,
             Entry::kText}),
    CaseName);

TEST(InterpreterTest, ResetLeavesBoldAndClearsBufferAndBold) {
  Screen s;
  s.Text("\x1b[1;31m\x1b[5");
  EXPECT_TRUE(s.interp.held().Bold);
  EXPECT_TRUE(s.interp.held().InEscape);
  s.interp.ResetInterpreter();
  EXPECT_FALSE(s.interp.held().InEscape);
  EXPECT_FALSE(s.interp.held().Bold);
  EXPECT_FALSE(s.interp.held().Blink);
  EXPECT_EQ(s.interp.held().EscapeBuffer, "");
  s.Text("X\x1b[32m");
  EXPECT_EQ(s.console.At(1, 1).ch, 'X');
  EXPECT_EQ(s.fg, 2);  // not bright: Bold was cleared
}

// The pieces join to "1;31m" across three calls and both entry points, which works only if the two
// share the same buffer and flags.
TEST(InterpreterTest, SequenceSplitOverCalls) {
  Screen s;
  s.Text("\x1b[1;3");
  s.Chars("1");
  s.Text("mX");
  EXPECT_EQ(s.console.At(1, 1), (platform::Cell{'X', 0x0C}));
  EXPECT_EQ(s.fg, 12);
}

TEST(InterpreterTest, OnlyColourSequencesHandBackColours) {
  Screen s;
  s.Text("\x1b[0;32m");
  // Changes the variables behind the interpreter's back. A cursor or erase sequence that wrote
  // back its own remembered green, 2, would overwrite the 14 and be caught below.
  s.fg = 14;
  s.bg = 3;
  s.Text("\x1b[K\x1b[s\x1b[u\x1b[2C\x1b[H\x1b[A\x1b[B\x1b[D\x0C\tx");
  EXPECT_EQ(s.fg, 14);
  EXPECT_EQ(s.bg, 3);
}

TEST(InterpreterTest, BlinkFollowsLaterColoursUntilReset) {
  Screen s;
  s.Text("\x1b[5m\x1b[1;32mA\x1b[0;33mB");
  EXPECT_EQ(s.console.At(1, 1).attr, 0x8A);  // bright green, blinking
  EXPECT_EQ(s.console.At(2, 1).attr, 0x06);  // brown, steady
  EXPECT_FALSE(s.interp.held().Blink);
}

// A sequence that never ends must not grow the buffer past its 255
// characters; what was kept is then shown as text.
TEST(InterpreterTest, LongSequenceStaysWithinTheBuffer) {
  for (bool string_entry : {false, true}) {
    Screen s;
    const std::string input = "\x1b[" + std::string(1000, '1') + "m";
    for (char c : input) {
      s.Feed(std::string(1, c), string_entry);
      ASSERT_LE(s.interp.held().EscapeBuffer.size(), 255u);
    }
    EXPECT_FALSE(s.interp.held().InEscape);
    EXPECT_EQ(s.interp.held().EscapeBuffer, "");
    EXPECT_EQ(s.console.RowText(1), "[" + std::string(79, '1'));
    EXPECT_EQ(s.console.Text(4, 4), std::string(15, '1'));
    EXPECT_EQ(s.console.WhereX(), 1);
    EXPECT_EQ(s.console.WhereY(), 5);
    EXPECT_EQ(s.fg, kUntouched);
  }
}

TEST(InterpreterTest, SuspendedSequencesStayWithinTheBuffer) {
  Screen s;
  for (int i = 0; i < 300; ++i) {
    s.Text("\x1b[1\r");
    ASSERT_LE(s.interp.held().EscapeBuffer.size(), 255u);
  }
  s.Text("\x1b[m");
  EXPECT_EQ(s.interp.held().EscapeBuffer, "");
  EXPECT_FALSE(s.interp.held().InEscape);
}

std::vector<std::string> SampleFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(test::TestDataPath("ansi")))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order; sorting keeps the sequence of files the same on each
  // machine.
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectSane(const Screen& s) {
  ASSERT_LE(s.interp.held().EscapeBuffer.size(), 255u);
  ASSERT_GE(s.console.WhereX(), 1);
  ASSERT_LE(s.console.WhereX(), 80);
  ASSERT_GE(s.console.CursorRow(), 1);
  ASSERT_LE(s.console.CursorRow(), 24);
  if (s.fg != kUntouched) {
    ASSERT_LE(s.fg & 0x7F, 15);
    ASSERT_LE(s.bg, 7);
  }
}

TEST(InterpreterSampleTest, RealDisplayFilesRenderWithinTheScreen) {
  const std::vector<std::string> names = SampleFiles();
  // Guards against an empty or half-filled sample directory, with which the loop below would pass
  // without testing much.
  ASSERT_GE(names.size(), 11u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string data = test::TestData("ansi/" + name);
    ASSERT_FALSE(data.empty());

    Screen whole;
    whole.Text(data);
    ExpectSane(whole);

    Screen chunked;
    // Cuts fall wherever 13 bytes end, also in the middle of a sequence. substr shortens the last
    // piece: 30 bytes give 13, 13 and 4.
    for (size_t at = 0; at < data.size(); at += 13) {
      chunked.Text(std::string_view(data).substr(at, 13));
      ExpectSane(chunked);
    }
    // The string entry gives the same picture however the file is cut.
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(whole.console.At(col, row), chunked.console.At(col, row)) << col << "," << row;

    // This picture is checked for its limits but not compared with the other two, because the
    // character entry treats ESC [6n differently from the string entry.
    Screen bytes;
    for (char c : data) {
      bytes.Chars(std::string_view(&c, 1));
      ExpectSane(bytes);
    }
    // The status line belongs to somebody else.
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(bytes.console.At(col, 25), platform::Cell{});
  }
}

TEST(InterpreterSampleTest, DisplayFileTextLandsInItsPlaceAndColours) {
  using namespace platform::literals;
  Screen s;
  s.Text(test::TestData("ansi/enigma_MMENU.ANS"));
  // "\e[32m■ \e[1;36mMAIN MENU \e[0;32m■", after cursor moves.
  EXPECT_EQ(s.console.RowText(10).substr(34, 13), "■ MAIN MENU ■"_cp);
  // Columns count from 1 and string positions from 0, so position 34 above is column 35. The
  // square stands there, the M of MAIN in 37 and the closing square in 47.
  EXPECT_EQ(s.console.At(35, 10).attr, 0x02);
  EXPECT_EQ(s.console.At(37, 10).attr, 0x0B);
  EXPECT_EQ(s.console.At(47, 10).attr, 0x02);
  // "\e[1;37mm\e[0;36m message area"
  EXPECT_EQ(s.console.RowText(14).substr(14, 14), "m message area");
  // Column 15 is the bright hot key; column 17 starts "message", where the reset has removed the
  // bold and left plain cyan, 3.
  EXPECT_EQ(s.console.At(15, 14).attr, 0x0F);
  EXPECT_EQ(s.console.At(17, 14).attr, 0x03);
}

// Text given in runs renders exactly as the same text one character at a
// time, through either entry: every cell, the cursor, the colours handed
// back and what the interpreter keeps for the next call.
void ExpectSameAsOneByOne(std::string_view data, size_t cut, bool string_entry) {
  Screen runs;
  for (size_t at = 0; at < data.size(); at += cut) {
    const std::string_view piece = data.substr(at, cut);
    if (string_entry) {
      runs.Text(piece);
    } else {
      runs.interp.InterpretChars(runs.console, piece, runs.fg, runs.bg);
    }
  }
  Screen bytes;
  for (char c : data) bytes.Feed(std::string_view(&c, 1), string_entry);
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(runs.console.At(col, row), bytes.console.At(col, row)) << col << "," << row;
  EXPECT_EQ(runs.console.CursorColumn(), bytes.console.CursorColumn());
  EXPECT_EQ(runs.console.CursorRow(), bytes.console.CursorRow());
  EXPECT_EQ(runs.console.TextAttr(), bytes.console.TextAttr());
  EXPECT_EQ(runs.fg, bytes.fg);
  EXPECT_EQ(runs.bg, bytes.bg);
  EXPECT_EQ(runs.interp.held().EscapeBuffer, bytes.interp.held().EscapeBuffer);
  EXPECT_EQ(runs.interp.held().InEscape, bytes.interp.held().InEscape);
  EXPECT_EQ(runs.interp.held().AfterEsc, bytes.interp.held().AfterEsc);
  EXPECT_EQ(runs.interp.held().Bold, bytes.interp.held().Bold);
  EXPECT_EQ(runs.interp.held().Blink, bytes.interp.held().Blink);
  EXPECT_EQ(runs.interp.held().AnsiFgIndex, bytes.interp.held().AnsiFgIndex);
}

TEST(InterpreterRunsTest, SampleFilesInRunsRenderAsOneCharacterAtATime) {
  for (const std::string& name : SampleFiles()) {
    const std::string data = test::TestData("ansi/" + name);
    for (size_t cut : {size_t{7}, size_t{4096}, data.size()}) {
      for (bool string_entry : {false, true}) {
        SCOPED_TRACE(name + " in pieces of " + std::to_string(cut) +
                     (string_entry ? ", string entry" : ", one-character entry"));
        ExpectSameAsOneByOne(data, cut, string_entry);
      }
    }
  }
}

// A colour change the interpreter has seen is looked up when it comes
// again; what it leaves depends on the bold, blink and colour it finds, so
// each change here follows each of the others, some of them twice, with
// text between that shows the colours.
TEST(InterpreterRunsTest, RepeatedColourChangesRenderAsOneCharacterAtATime) {
  const std::vector<std::string> changes = {
      "\x1b[m",     "\x1b[0m",    "\x1b[1m",      "\x1b[5m",   "\x1b[33m",
      "\x1b[1;30m", "\x1b[40m",   "\x1b[0;44m",   "\x1b[5;1m", "\x1b[0;5;36m",
      "\x1b[1;37m", "\x1b[37;1m", "\x1b[0;1;41m", "\x1b[3m",   "\x1b[45;5m",
  };
  std::string data;
  for (const std::string& before : changes) {
    for (const std::string& change : changes) data += before + "a" + change + "b" + change + "c";
  }
  // The text goes on past the last change, so that it too is read in a run.
  data += "and the end of the text";
  for (bool string_entry : {false, true}) {
    for (size_t cut : {size_t{9}, size_t{64}, data.size()}) {
      SCOPED_TRACE(std::to_string(cut) +
                   (string_entry ? ", string entry" : ", one-character entry"));
      ExpectSameAsOneByOne(data, cut, string_entry);
    }
  }
}

// Sequences cut anywhere, suspended by CR, restarted by ESC, overflowing the
// buffer, ended by "n" (which only the one-character entry knows), between
// tabs, form feeds and wrapping text.
TEST(InterpreterRunsTest, AnyBytesInRunsRenderAsOneCharacterAtATime) {
  const std::string alphabet =
      std::string("\x1b\x1b[[[;;0123457919mmJHfABCDKksun\r\n\t\f\b\a\x0e") + "xyz\xdb\xb0 ";
  const std::string digits(300, '1');
  const std::vector<std::string> fixed = {
      "\x1b[" + digits + "\x1b[m",       "\x1b[" + digits + "\r\x1b[2;3H",
      "\x1b[" + digits + "m" + digits,   "\x1b[1;3\x1b[5mX\x1b[12;34HY",
      "\x1b[3\r\x1b[1;31mZ\x1b[6n\x1bQ", "ab\tc\fd\x1b[2J\x1b[s\x1b[5C\x1b[u*",
      "\x1b[1\rab\x1b[31mc\x1b[0mZ",
  };
  for (const std::string& data : fixed) {
    for (bool string_entry : {false, true}) {
      for (size_t cut : {size_t{1}, size_t{3}, data.size()}) {
        SCOPED_TRACE(::testing::PrintToString(data));
        ExpectSameAsOneByOne(data, cut, string_entry);
      }
    }
  }
  platform::Random random;
  random.Seed(15);
  for (int round = 0; round < 400; ++round) {
    std::string data;
    const size_t length = 1 + random.Next(700);
    for (size_t i = 0; i < length; ++i) {
      // Now and then a long run of digits, so that the buffer fills.
      if (random.Next(200) == 0) data.append(300, '1');
      data.push_back(alphabet[random.Next(static_cast<uint32_t>(alphabet.size()))]);
    }
    const size_t cut = 1 + random.Next(64);
    for (bool string_entry : {false, true}) {
      SCOPED_TRACE("round " + std::to_string(round) + (string_entry ? ", string" : ", char"));
      ExpectSameAsOneByOne(data, cut, string_entry);
      ExpectSameAsOneByOne(data, data.size(), string_entry);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
