// SPDX-License-Identifier: MIT
#include "term/output.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/program.h"
#include "term/interpreter.h"
#include "tests/support/term_harness.h"

namespace {

using term::CharClass;

// The terminal as start-up leaves it: the window above the status line, the
// colours 7 on 0 on both sides.
class OutputTest : public ::testing::Test {
 protected:
  // With the window ending at row 24, local output cannot scroll or overwrite row 25, and a cursor
  // move to row 25 has no local effect.
  OutputTest() { h.console.SetWindow(1, 24); }

  // Puts both sides at fg on bg without sending anything.
  void Start(uint8_t fg, uint8_t bg) {
    // The two pairs of variables and the console must agree, since the routines skip a colour that
    // is already shown and work out their codes from the old one. Setting only some of them would
    // test a state with its sides out of step.
    t.out.CurrentFg = fg;
    t.out.CurrentBg = bg;
    t.out.LocalFg = fg;
    t.out.LocalBg = bg;
    h.console.TextColor(fg);
    h.console.TextBackground(bg);
  }

  // The attribute a console cell gets for a colour number and background.
  static uint8_t Attr(int fg, int bg) {
    // Colour numbers from 16 to 31 blink, which the console expresses as bit 7: 20 on background 1
    // is 4, plus 0x80, plus 0x10, so 0x94. A handed-back 129 also lies above 15 and becomes 0x81
    // on black.
    return static_cast<uint8_t>((fg & 0x0F) | (fg > 15 ? 0x80 : 0) | ((bg & 7) << 4));
  }

  // Must stay ahead of t: members are initialised in the order of declaration, and t refers into
  // h.
  test::TermHarness h;
  term::Terminal& t = h.term;
};

// Every new group against every old group, with and without a background to
// give again after a reset. The colours are red (code 31) in each group.
struct GroupCase {
  // The starting colours matter as much as the new one, because they decide whether a reset is
  // needed and what it would wipe out.
  uint8_t old_fg;
  uint8_t bg;
  int new_fg;
  const char* sent;
};

// OutputTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class GroupTableTest : public OutputTest, public ::testing::WithParamInterface<GroupCase> {};

// Bold and blink can be added but are taken away only by a reset. From 2 to 12 "1;31" is enough;
// from 10 to 4 the bold has to go, so "0;31" is sent, and on background 1 also 44, because the
// reset cleared that too. From 26 to 12 the blink goes and the bold is given again: "0;1;31". The
// old value 129 belongs to no group and gets the bare colour code.
TEST_P(GroupTableTest, SendsThePrefixOfTheTwoGroups) {
  const GroupCase& c = GetParam();
  Start(c.old_fg, c.bg);
  term::SetForeground(t, c.new_fg);
  EXPECT_EQ(h.Sent(), c.sent);
  EXPECT_EQ(t.out.CurrentFg, c.new_fg);
  EXPECT_EQ(t.out.LocalFg, c.new_fg);
  EXPECT_EQ(t.out.CurrentBg, c.bg);
  EXPECT_EQ(h.console.TextAttr(), Attr(c.new_fg, c.bg));
}

// old: normal 2, bright 10, blinking 18, bright blinking 26, none 129 (a
// blinking colour handed back by the interpreter).
INSTANTIATE_TEST_SUITE_P(
    AllGroups, GroupTableTest,
    ::testing::Values(
        // new normal 4
        GroupCase{2, 0, 4, "\x1b[31m"}, GroupCase{10, 0, 4, "\x1b[0;31m"},
        GroupCase{18, 0, 4, "\x1b[0;31m"}, GroupCase{26, 0, 4, "\x1b[0;31m"},
        GroupCase{129, 0, 4, "\x1b[31m"}, GroupCase{2, 1, 4, "\x1b[31m"},
        GroupCase{10, 1, 4, "\x1b[0;31;44m"}, GroupCase{18, 2, 4, "\x1b[0;31;42m"},
        GroupCase{26, 7, 4, "\x1b[0;31;47m"}, GroupCase{129, 1, 4, "\x1b[31m"},
        // new bright 12
        GroupCase{2, 0, 12, "\x1b[1;31m"}, GroupCase{10, 0, 12, "\x1b[31m"},
        GroupCase{18, 0, 12, "\x1b[0;1;31m"}, GroupCase{26, 0, 12, "\x1b[0;1;31m"},
        GroupCase{129, 0, 12, "\x1b[31m"}, GroupCase{2, 1, 12, "\x1b[1;31m"},
        GroupCase{10, 1, 12, "\x1b[31m"}, GroupCase{18, 4, 12, "\x1b[0;1;31;41m"},
        GroupCase{26, 1, 12, "\x1b[0;1;31;44m"}, GroupCase{129, 1, 12, "\x1b[31m"},
        // new blinking 20
        GroupCase{2, 0, 20, "\x1b[5;31m"}, GroupCase{10, 0, 20, "\x1b[0;5;31m"},
        GroupCase{18, 0, 20, "\x1b[31m"}, GroupCase{26, 0, 20, "\x1b[0;5;31m"},
        GroupCase{129, 0, 20, "\x1b[31m"}, GroupCase{2, 1, 20, "\x1b[5;31m"},
        GroupCase{10, 3, 20, "\x1b[0;5;31;46m"}, GroupCase{18, 1, 20, "\x1b[31m"},
        GroupCase{26, 1, 20, "\x1b[0;5;31;44m"}, GroupCase{129, 1, 20, "\x1b[31m"},
        // new bright blinking 28
        GroupCase{2, 0, 28, "\x1b[1;5;31m"}, GroupCase{10, 0, 28, "\x1b[5;31m"},
        GroupCase{18, 0, 28, "\x1b[1;31m"}, GroupCase{26, 0, 28, "\x1b[31m"},
        GroupCase{129, 0, 28, "\x1b[31m"}, GroupCase{2, 1, 28, "\x1b[1;5;31m"},
        GroupCase{10, 1, 28, "\x1b[5;31m"}, GroupCase{18, 1, 28, "\x1b[1;31m"},
        GroupCase{26, 1, 28, "\x1b[31m"}, GroupCase{129, 1, 28, "\x1b[31m"},
        // the worked examples, and light grey on black, which is a plain reset
        GroupCase{7, 0, 12, "\x1b[1;31m"}, GroupCase{12, 1, 4, "\x1b[0;31;44m"},
        GroupCase{4, 1, 7, "\x1b[37m"}, GroupCase{12, 0, 7, "\x1b[0m"},
        GroupCase{4, 0, 7, "\x1b[0m"}, GroupCase{12, 1, 7, "\x1b[0;37;44m"}));

// 12 is the colour already shown, 32 the first number above the valid 0 to 31, and -1 checks that
// a negative int is refused before it is narrowed to a byte.
TEST_F(OutputTest, ForegroundOutOfRangeOrAlreadyShownChangesNothing) {
  Start(12, 1);
  const uint8_t attr = h.console.TextAttr();
  for (int c : {12, 32, 255, -1}) {
    term::SetForeground(t, c);
    EXPECT_EQ(h.Sent(), "") << c;
    EXPECT_EQ(t.out.CurrentFg, 12) << c;
    EXPECT_EQ(t.out.LocalFg, 12) << c;
    EXPECT_EQ(h.console.TextAttr(), attr) << c;
  }
}

// The foreground is part of the case because it decides whether black can be sent as a plain
// reset.
struct BackgroundCase {
  uint8_t fg;
  uint8_t old_bg;
  int new_bg;
  const char* sent;
};

class BackgroundTest : public OutputTest, public ::testing::WithParamInterface<BackgroundCase> {};

// Background 0 under 7 is the state a reset leaves, so "0" does the job. Under 12 a reset would
// also drop the bold, so 40 is sent. Other backgrounds use the ANSI order: PC colour 6 is ANSI
// colour 3, giving 43.
TEST_P(BackgroundTest, SendsOnlyTheBackground) {
  const BackgroundCase& c = GetParam();
  Start(c.fg, c.old_bg);
  term::SetBackground(t, c.new_bg);
  EXPECT_EQ(h.Sent(), c.sent);
  EXPECT_EQ(t.out.CurrentBg, c.new_bg);
  EXPECT_EQ(t.out.LocalBg, c.new_bg);
  EXPECT_EQ(t.out.CurrentFg, c.fg);
  EXPECT_EQ(h.console.TextAttr(), Attr(c.fg, c.new_bg));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundTest,
                         ::testing::Values(BackgroundCase{7, 1, 0, "\x1b[0m"},
                                           // the bright foreground stays on the remote side
                                           BackgroundCase{12, 1, 0, "\x1b[40m"},
                                           BackgroundCase{7, 0, 1, "\x1b[44m"},
                                           BackgroundCase{28, 0, 6, "\x1b[43m"},
                                           BackgroundCase{15, 4, 7, "\x1b[47m"}));

// 1 is already shown, and 8 is the first number above the eight backgrounds.
TEST_F(OutputTest, BackgroundOutOfRangeOrAlreadyShownChangesNothing) {
  Start(7, 1);
  for (int b : {1, 8, 200, -1}) {
    term::SetBackground(t, b);
    EXPECT_EQ(h.Sent(), "") << b;
    EXPECT_EQ(t.out.CurrentBg, 1) << b;
    EXPECT_EQ(h.console.TextAttr(), Attr(7, 1)) << b;
  }
}

// Old and new pairs, with the exact bytes expected; an empty string means that nothing may be
// sent.
struct ColoursCase {
  uint8_t old_fg, old_bg;
  int fg, bg;
  const char* sent;
};

class SetColoursTest : public OutputTest, public ::testing::WithParamInterface<ColoursCase> {};

// Both changes share one sequence, so a reset for the foreground can cover the background as well.
// From 13 on 1 to 5 on 0, "0;35" needs no 40, as the reset already gives black; to 5 on 2 the 42
// follows. From 15 on 1 to 14 on 0 both colours are bright, no reset occurs, and black has to be
// named: "33;40".
TEST_P(SetColoursTest, SendsOneSequence) {
  const ColoursCase& c = GetParam();
  Start(c.old_fg, c.old_bg);
  term::SetColours(t, c.fg, c.bg);
  EXPECT_EQ(h.Sent(), c.sent);
  EXPECT_EQ(t.out.CurrentFg, c.fg);
  EXPECT_EQ(t.out.CurrentBg, c.bg);
  EXPECT_EQ(t.out.LocalFg, c.fg);
  EXPECT_EQ(t.out.LocalBg, c.bg);
  EXPECT_EQ(h.console.TextAttr(), Attr(c.fg, c.bg));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetColoursTest,
    ::testing::Values(
        ColoursCase{7, 0, 15, 1, "\x1b[1;37;44m"}, ColoursCase{15, 1, 14, 0, "\x1b[33;40m"},
        ColoursCase{13, 1, 5, 0, "\x1b[0;35m"}, ColoursCase{13, 1, 5, 2, "\x1b[0;35;42m"},
        ColoursCase{12, 1, 7, 0, "\x1b[0m"}, ColoursCase{7, 0, 20, 3, "\x1b[5;31;46m"},
        // only one of the two differs: the single routine's bytes
        ColoursCase{12, 1, 12, 0, "\x1b[40m"}, ColoursCase{7, 1, 7, 0, "\x1b[0m"},
        ColoursCase{12, 1, 4, 1, "\x1b[0;31;44m"}, ColoursCase{4, 0, 7, 0, "\x1b[0m"},
        ColoursCase{9, 3, 9, 3, ""}));

// Each call pairs one valid value with one invalid value. The valid half must not be applied by
// itself, or the remembered colours would change.
TEST_F(OutputTest, SetColoursOutOfRangeChangesNothing) {
  Start(7, 0);
  term::SetColours(t, 32, 1);
  term::SetColours(t, 12, 8);
  EXPECT_EQ(h.Sent(), "");
  EXPECT_EQ(t.out.CurrentFg, 7);
  EXPECT_EQ(t.out.CurrentBg, 0);
  EXPECT_EQ(h.console.TextAttr(), Attr(7, 0));
}

// A caller without ANSI sees no colour, and the local side stays at 7 on 0 with him, so both sides
// go on agreeing about what is shown.
TEST_F(OutputTest, AsciiCallerGetsNoColoursAndNoLocalChange) {
  h.Remote(1);
  Start(7, 0);
  term::SetForeground(t, 12);
  term::SetBackground(t, 1);
  term::SetColours(t, 14, 2);
  EXPECT_EQ(h.Sent(), "");
  EXPECT_EQ(t.out.CurrentFg, 7);
  EXPECT_EQ(t.out.CurrentBg, 0);
  EXPECT_EQ(t.out.LocalFg, 7);
  EXPECT_EQ(h.console.TextAttr(), Attr(7, 0));

  // The text still goes out in full; only the colour changes between the classes fall away.
  term::WriteClassColoured(t, "Ab1!");
  EXPECT_EQ(h.Sent(), "Ab1!");
  EXPECT_EQ(h.console.At(1, 1), (platform::Cell{'A', Attr(7, 0)}));
}

TEST_F(OutputTest, AsciiCallerMoveCursorIsAnEmptyLine) {
  h.Remote(1);
  term::WriteText(t, "ab");
  // Throws away the "ab", so that the next check sees just what MoveCursor sends.
  h.Sent();
  // Column and row go unused for this caller. One line break ends the line with "ab" and the
  // second leaves a blank one, which takes the cursor from row 1 to row 3.
  term::MoveCursor(t, 40, 12);
  EXPECT_EQ(h.Sent(), "\r\n\r\n");
  EXPECT_EQ(h.console.WhereX(), 1);
  EXPECT_EQ(h.console.WhereY(), 3);
}

TEST_F(OutputTest, ClearScreenSendsFormFeedToAsciiAndEraseToAnsi) {
  h.Remote(1);
  term::ClearScreen(t);
  EXPECT_EQ(h.Sent(), "\x0C");
  h.Remote(3);
  term::ClearScreen(t);
  EXPECT_EQ(h.Sent(), "\x1b[2J\x1b[H");
}

TEST_F(OutputTest, ClearScreenClearsTheLocalWindowOnlyThroughTheInterpreter) {
  term::WriteText(t, "left");
  Start(7, 1);
  // Without the interpreter nothing acts on the erase sequence locally, so "left" is still there
  // after the call.
  t.out.LocalAnsi = false;
  term::ClearScreen(t);
  EXPECT_EQ(h.console.Text(1, 1), "left");

  t.out.LocalAnsi = true;
  term::ClearScreen(t);
  EXPECT_EQ(h.console.Text(1, 1), "");
  // Erased cells take the colours in force, here 7 on 1, and not a fixed black.
  EXPECT_EQ(h.console.At(1, 1).attr, Attr(7, 1));
  EXPECT_EQ(h.console.WhereX(), 1);
  EXPECT_EQ(h.console.WhereY(), 1);
}

// The arguments are column, then row, while the sequence has the row first: (40, 12) becomes
// "12;40f".
TEST_F(OutputTest, MoveCursorPlacesBothSidesRowFirst) {
  term::MoveCursor(t, 40, 12);
  EXPECT_EQ(h.Sent(), "\x1b[12;40f");
  EXPECT_EQ(h.console.WhereX(), 40);
  EXPECT_EQ(h.console.WhereY(), 12);

  // Row 25 is the status line, outside the window: only the caller moves.
  term::MoveCursor(t, 5, 25);
  EXPECT_EQ(h.Sent(), "\x1b[25;5f");
  EXPECT_EQ(h.console.WhereX(), 40);
  EXPECT_EQ(h.console.WhereY(), 12);
}

TEST_F(OutputTest, ClearToEndOfLineClearsBothSides) {
  term::WriteText(t, "abcdef");
  // Column 3 holds the c. The erase includes the cursor's own cell, so "ab" remains.
  term::MoveCursor(t, 3, 1);
  h.Sent();
  term::ClearToEndOfLine(t);
  EXPECT_EQ(h.Sent(), "\x1b[K");
  EXPECT_EQ(h.console.Text(1, 1), "ab");
}

TEST_F(OutputTest, EmbeddedSequencesGoOutVerbatimAndSetTheColours) {
  // Text carrying its own sequences is passed on for either emulation, unlike calls to the colour
  // routines, which stay silent for emulation 1.
  for (int emulation : {1, 3}) {
    h.Remote(static_cast<uint8_t>(emulation));
    // Brings the colours back to 7 on 0 for the second round, which would otherwise begin at the
    // 12 left by the first and prove nothing.
    Start(7, 0);
    term::WriteText(t, "\x1b[1;31mX");
    EXPECT_EQ(h.Sent(), "\x1b[1;31mX");
    EXPECT_EQ(t.out.CurrentFg, 12);
    EXPECT_EQ(t.out.LocalFg, 12);
    EXPECT_EQ(t.out.CurrentBg, 0);
  }
  EXPECT_EQ(h.console.At(1, 1), (platform::Cell{'X', Attr(12, 0)}));
}

TEST_F(OutputTest, WriteLineAddsCrLfOnBothSides) {
  term::WriteLine(t, "one");
  EXPECT_EQ(h.Sent(), "one\r\n");
  EXPECT_EQ(h.console.WhereY(), 2);

  // Turns off the interpretation of local text while the remote bytes stay the same. The sequence
  // then takes up cells of its own: ESC, [, 0 and m plus "two" make the seven characters compared
  // below.
  t.out.LocalAnsi = false;
  term::WriteLine(t, "\x1b[0mtwo");
  EXPECT_EQ(h.Sent(), "\x1b[0mtwo\r\n");
  // Without the interpreter the ESC is only a glyph.
  EXPECT_EQ(h.console.RowText(2).substr(0, 7), "\x1b[0mtwo");
  EXPECT_EQ(h.console.WhereX(), 1);
  EXPECT_EQ(h.console.WhereY(), 3);
}

// WriteChar goes on after the carrier has dropped, where WriteText would end the program. A caller
// that sends long runs through it has to check the carrier by other means.
TEST_F(OutputTest, WriteCharSendsWithoutCheckingTheCarrier) {
  h.driver.SetCarrier(false);
  term::WriteChar(t, 'Q');
  EXPECT_EQ(h.Sent(), "Q");
  EXPECT_EQ(h.hooks.shutdowns, 0);
  EXPECT_EQ(h.console.At(1, 1).ch, 'Q');
}

TEST_F(OutputTest, LocalModeSendsNothingButTheLocalSideChanges) {
  h.Local();
  h.driver.SetCarrier(false);  // no carrier check either
  Start(7, 0);
  term::WriteText(t, "a");
  term::WriteLine(t, "b");
  term::WriteChar(t, 'c');
  term::SetForeground(t, 12);
  term::SetBackground(t, 1);
  term::SetColours(t, 14, 2);
  term::MoveCursor(t, 10, 5);
  term::ClearToEndOfLine(t);
  // Colours the Z with 15 and the z with 7, both on black, and so replaces the 14 on 2 set before.
  // The last class written decides the colours checked at the end.
  term::WriteClassColoured(t, "Zz");
  term::ClearScreen(t);
  EXPECT_EQ(h.Sent(), "");
  EXPECT_EQ(h.hooks.shutdowns, 0);
  EXPECT_EQ(t.out.CurrentFg, 7);  // lower-case class colour
  EXPECT_EQ(t.out.CurrentBg, 0);
  EXPECT_EQ(h.console.TextAttr(), Attr(7, 0));
}

// Sending nothing does not mean ignoring the call: in local mode the colour takes effect here,
// whereas for a caller without ANSI it does not.
TEST_F(OutputTest, LocalModeColourRoutinesChangeTheLocalColour) {
  h.Local();
  Start(7, 0);
  term::SetColours(t, 14, 2);
  EXPECT_EQ(t.out.CurrentFg, 14);
  EXPECT_EQ(t.out.LocalBg, 2);
  EXPECT_EQ(h.console.TextAttr(), Attr(14, 2));
}

// With the local screen off the caller's bytes and the colour state are those
// of a normal run; the console only moves its cursor.
TEST_F(OutputTest, LocalScreenOffKeepsTheCallerAndTheColourState) {
  // Every run has its own harness, so colours, cursor and sent bytes of the first cannot reach the
  // second. Bytes and state are returned as copies because the harness ends with the lambda.
  auto run = [&](bool off) {
    test::TermHarness other;
    other.console.SetWindow(1, 24);
    // Has to be set before the first output, otherwise part of the run would be drawn normally.
    other.term.settings.LocalScreenOff = off;
    term::Terminal& o = other.term;
    term::SetColours(o, 15, 1);
    term::WriteText(o, "Hello");
    term::SetForeground(o, 12);
    term::WriteLine(o, " there");
    term::SetBackground(o, 0);
    term::WriteClassColoured(o, "Ab1");
    term::MoveCursor(o, 3, 4);
    term::ClearToEndOfLine(o);
    std::vector<int> state = {o.out.CurrentFg, o.out.CurrentBg,        o.out.LocalFg,
                              o.out.LocalBg,   other.console.WhereX(), other.console.WhereY()};
    return std::make_pair(other.Sent(), state);
  };
  const auto on = run(false);
  const auto off = run(true);
  EXPECT_EQ(on.first, off.first);
  EXPECT_EQ(on.second, off.second);
  // The first entry is CurrentFg. The 1 in "Ab1" is the last character written, so its class sets
  // the final colour.
  EXPECT_EQ(off.second[0], 14);  // digit colour
}

TEST_F(OutputTest, LocalScreenOffDrawsNothingAndLeavesTheConsoleColour) {
  t.settings.LocalScreenOff = true;
  Start(7, 0);
  term::SetColours(t, 15, 1);
  term::WriteText(t, "Hello");
  // The console has 25 rows; joined with all of them blank they make 24 line breaks and nothing
  // else.
  EXPECT_EQ(h.console.Text(), std::string(24, '\n'));
  // "Hello" moves the cursor from column 1 to 6 although no cell is written.
  EXPECT_EQ(h.console.WhereX(), 6);
  // The console keeps 7 on 0 while LocalFg and LocalBg take the new values: the remembered local
  // colour and the one the console really uses differ while the screen is off.
  EXPECT_EQ(h.console.TextAttr(), Attr(7, 0));
  EXPECT_EQ(t.out.LocalFg, 15);
  EXPECT_EQ(t.out.LocalBg, 1);
}

// The screens steer by the local cursor (the colour help pads to a column,
// a chat wraps at one), so with the local screen off it must stand where the
// caller's screen has it: escape sequences move it as they move the caller's,
// long text wraps, a line break goes down.
TEST_F(OutputTest, LocalScreenOffKeepsTheCursorWhereTheCallersScreenHasIt) {
  test::TermHarness normal;
  // The parameter has the same name as the namespace. Before :: C++ looks only for namespaces,
  // types and templates, so term::WriteText still finds the routine.
  auto run = [](term::Terminal& term) {
    term::WriteText(term, "\x1b[1;33mHello\x1b[0m");
    term::WriteChar(term, 'x');
    // 80 characters starting in column 7 cannot fit on row 1, so this step covers the wrap.
    term::WriteText(term, std::string(80, 'y'));
    term::MoveCursor(term, 70, 2);
    // Moves from 70 to 75 and back to 74, then two letters bring it to 76. Counting the bytes of
    // the sequences as text would put the cursor elsewhere.
    term::WriteText(term, "\x1b[5C\x1b[Dab");
    term::WriteLine(term, "end");
    // Saves 40, 12, goes to the top left and comes back. Erasing to the end of the line afterwards
    // does not move the cursor, so that is the position expected below.
    term::WriteText(term, "\x1b[12;40H\x1b[s\x1b[1;1H\x1b[u");
    term::ClearToEndOfLine(term);
    return std::make_pair(term.console.WhereX(), term.console.WhereY());
  };
  t.settings.LocalScreenOff = true;
  const auto off = run(t);
  const auto on = run(normal.term);
  EXPECT_EQ(off, on);
  EXPECT_EQ(off, std::make_pair(40, 12));
  EXPECT_EQ(h.Sent(), normal.Sent());
  EXPECT_EQ(t.out.CurrentFg, normal.term.out.CurrentFg);
  EXPECT_EQ(h.console.Text(), std::string(24, '\n'));
}

TEST_F(OutputTest, LocalScreenOffClearShowsTheNoticeOnly) {
  t.settings.LocalScreenOff = true;
  term::WriteText(t, "Hello");
  Start(12, 3);
  term::ClearScreen(t);
  EXPECT_EQ(h.Sent(), "Hello\x1b[2J\x1b[H");
  // The default screen colours become the local ones.
  EXPECT_EQ(t.out.LocalFg, 15);
  EXPECT_EQ(t.out.LocalBg, 1);
  EXPECT_EQ(t.out.CurrentFg, 12);
  EXPECT_EQ(t.out.CurrentBg, 3);

  int title_row = 0, title_col = 0;
  int lines = 0;
  for (int row = 1; row <= 24; ++row) {
    const std::string text = h.console.RowText(row);
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    ++lines;
    if (auto at = text.find("DezEvoz v0.05"); at != std::string::npos) {
      title_row = row;
      title_col = static_cast<int>(at) + 1;
    }
  }
  ASSERT_EQ(lines, 2);
  ASSERT_GE(title_row, 1);
  ASSERT_LE(title_row, 22);
  ASSERT_GE(title_col, 9);
  ASSERT_LE(title_col, 60);
  const std::string notice = h.console.RowText(title_row + 2);
  EXPECT_EQ(notice.find("Local screen mode turned off."), static_cast<size_t>(title_col - 9));
  const uint8_t attr = h.console.At(title_col, title_row).attr;
  EXPECT_GE(attr & 0x0F, 1);
  EXPECT_EQ(attr & 0xF0, 0);                  // no background, no blink
  EXPECT_EQ(h.console.At(1, 24).attr, attr);  // cleared in the notice's colours
  EXPECT_EQ(h.console.WhereX(), 1);
  EXPECT_EQ(h.console.WhereY(), 1);
}

TEST_F(OutputTest, ScreenOffNoticeMovesWithTheClock) {
  std::vector<std::string> screens;
  for (int i = 0; i < 5; ++i) {
    // Calls the routine directly. Unlike ClearScreen with the local screen off, this leaves the
    // local colours at 7 on 0 and sends nothing.
    term::ShowScreenOffNotice(t);
    screens.push_back(h.console.Text());
    h.clock.Advance(1010);
  }
  int differing = 0;
  // One screen that differs from the first is enough, because two moments may well lead to the
  // same place.
  for (size_t i = 1; i < screens.size(); ++i) differing += screens[i] != screens[0] ? 1 : 0;
  EXPECT_GT(differing, 0);
  EXPECT_EQ(h.Sent(), "");
  EXPECT_EQ(t.out.LocalFg, 7);
  EXPECT_EQ(t.out.LocalBg, 0);
}

// A code goes out only where the class colour changes. A and B share 15; the blank has no class
// and keeps it; c needs 7 on black, which is a plain reset; the line break changes nothing; 1
// needs "1;33"; and ! goes from bright 14 to bright 9, so 34 alone will do.
TEST_F(OutputTest, ClassColouredChangesColourOncePerRun) {
  Start(7, 0);  // class colours: upper 15, lower 7, digit 14, punctuation 9, other 11
  term::WriteClassColoured(t, "AB cd\r\n12!");
  EXPECT_EQ(h.Sent(), "\x1b[1;37mAB \x1b[0mcd\r\n\x1b[1;33m12\x1b[34m!");
  EXPECT_EQ(h.console.At(1, 1), (platform::Cell{'A', Attr(15, 0)}));
  EXPECT_EQ(h.console.At(3, 1), (platform::Cell{' ', Attr(15, 0)}));  // blank keeps colour
  EXPECT_EQ(h.console.At(4, 1), (platform::Cell{'c', Attr(7, 0)}));
  EXPECT_EQ(h.console.At(1, 2), (platform::Cell{'1', Attr(14, 0)}));
  EXPECT_EQ(h.console.At(3, 2), (platform::Cell{'!', Attr(9, 0)}));
  EXPECT_EQ(t.out.CurrentFg, 9);
}

TEST_F(OutputTest, ClassColouredStartsOnBlack) {
  Start(12, 1);
  // With the same colour for all five classes the foreground never changes, which leaves the
  // switch of the background to black as the only sequence.
  t.settings.ClassColours = {12, 12, 12, 12, 12};
  term::WriteClassColoured(t, "A\x80");
  EXPECT_EQ(h.Sent(), "\x1b[40mA\x80");
  EXPECT_EQ(h.console.At(1, 1), (platform::Cell{'A', Attr(12, 0)}));
}

// Both ends of a range belong to it.
struct ClassCase {
  int first, last;
  CharClass cls;
};

// The ranges follow the CP437 character set: lower-case accented letters above 127 count as lower
// case, while the capitals among them fall under kOther. Blank, CR and LF have no class, so they
// never cause a change of colour.
TEST(CharacterClassTest, EveryByteHasItsClass) {
  const std::vector<ClassCase> table = {
      {0, 9, CharClass::kOther},           {10, 10, CharClass::kNone},
      {11, 12, CharClass::kOther},         {13, 13, CharClass::kNone},
      {14, 31, CharClass::kOther},         {32, 32, CharClass::kNone},
      {33, 47, CharClass::kPunctuation},   {48, 57, CharClass::kDigit},
      {58, 64, CharClass::kPunctuation},   {65, 90, CharClass::kUpper},
      {91, 96, CharClass::kPunctuation},   {97, 122, CharClass::kLower},
      {123, 126, CharClass::kPunctuation}, {127, 128, CharClass::kOther},
      {129, 141, CharClass::kLower},       {142, 146, CharClass::kOther},
      {147, 152, CharClass::kLower},       {153, 159, CharClass::kOther},
      {160, 164, CharClass::kLower},       {165, 255, CharClass::kOther},
  };
  int covered = 0;
  for (const ClassCase& c : table) {
    // b is an int because a byte could never exceed 255, and the last range would then run for
    // ever.
    for (int b = c.first; b <= c.last; ++b, ++covered)
      EXPECT_EQ(term::CharacterClass(static_cast<uint8_t>(b)), c.cls) << b;
  }
  // Catches a range left out or shortened by mistake, which would otherwise leave bytes untested
  // without any failure.
  EXPECT_EQ(covered, 256);
}

// The five entries stand for upper case, lower case, digits, punctuation and the rest, in that
// order. A blank gives -1, outside the colour numbers, to say that the present colour stays.
TEST(CharacterClassTest, ClassColourPicksFromTheFiveColours) {
  const std::array<uint8_t, 5> colours = {1, 2, 3, 4, 5};
  EXPECT_EQ(term::ClassColour(colours, 'Q'), 1);
  EXPECT_EQ(term::ClassColour(colours, 0x81), 2);  // ü
  EXPECT_EQ(term::ClassColour(colours, '7'), 3);
  EXPECT_EQ(term::ClassColour(colours, '~'), 4);
  EXPECT_EQ(term::ClassColour(colours, 0x8E), 5);  // Ä
  EXPECT_EQ(term::ClassColour(colours, ' '), -1);
}

// PC and ANSI numbers swap the red and blue bits: PC 1 is blue, ANSI 4, code 34, and PC 4 is red,
// code 31. Numbers from 8 to 15 give the same codes as 0 to 7, since brightness is sent
// separately, and backgrounds lie 10 higher.
TEST(AnsiCodeTest, PcColoursMapToSgrCodes) {
  const uint8_t fg[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  for (uint8_t p = 0; p < 16; ++p) {
    EXPECT_EQ(term::AnsiForegroundCode(p), fg[p % 8]);
    EXPECT_EQ(term::AnsiBackgroundCode(p), fg[p % 8] + 10);
  }
}

TEST_F(OutputTest, CarrierLossEndsTheVisitWithANotice) {
  term::WriteText(t, "ab");
  h.Sent();
  h.driver.SetCarrier(false);
  // The check comes before any output, so "lost" reaches neither the caller nor the local screen.
  // ProgramExit is how the end of the program appears to a test.
  EXPECT_THROW(term::WriteText(t, "lost"), platform::ProgramExit);
  EXPECT_EQ(h.Sent(), "");
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Lost carrier."});
  EXPECT_EQ(h.hooks.shutdowns, 1);
  // The notice starts on a line of its own after "ab" and ends with a line break, which leaves the
  // cursor at the start of row 3.
  EXPECT_EQ(h.console.Text(1, 3), "ab\nCarrier dropped, returning to BBS...\n");
  EXPECT_EQ(h.console.WhereX(), 1);
  EXPECT_EQ(h.console.WhereY(), 3);
}

// Each routine gets a new harness, as the first loss of carrier already ends the visit. The
// colours 12 and 1 differ from the starting 7 on 0, so the colour routines have a change to send
// and the empty output is due to the carrier check.
TEST(CarrierTest, EveryRemoteRoutineChecksTheCarrier) {
  using Routine = std::function<void(term::Terminal&)>;
  const std::vector<std::pair<const char*, Routine>> routines = {
      {"WriteLine", [](term::Terminal& o) { term::WriteLine(o, "x"); }},
      {"ClearScreen", [](term::Terminal& o) { term::ClearScreen(o); }},
      {"ClearToEndOfLine", [](term::Terminal& o) { term::ClearToEndOfLine(o); }},
      {"MoveCursor", [](term::Terminal& o) { term::MoveCursor(o, 2, 2); }},
      {"SetForeground", [](term::Terminal& o) { term::SetForeground(o, 12); }},
      {"SetBackground", [](term::Terminal& o) { term::SetBackground(o, 1); }},
      {"SetColours", [](term::Terminal& o) { term::SetColours(o, 12, 1); }},
  };
  for (const auto& [name, run] : routines) {
    test::TermHarness other;
    other.driver.SetCarrier(false);
    EXPECT_THROW(run(other.term), platform::ProgramExit) << name;
    EXPECT_EQ(other.Sent(), "") << name;
    EXPECT_EQ(other.hooks.log, std::vector<std::string>{"Lost carrier."}) << name;
  }
}

// The result has exactly the given width, so longer text loses its end and a width of 0 gives an
// empty string.
TEST(TextRoutinesTest, PadRightCutsOrFills) {
  EXPECT_EQ(term::PadRight("abc", 5), "abc  ");
  EXPECT_EQ(term::PadRight("abcdef", 3), "abc");
  EXPECT_EQ(term::PadRight("", 2), "  ");
  EXPECT_EQ(term::PadRight("abc", 0), "");
}

// The largest and smallest 16-bit values are included; the minus sign is part of the text and no
// leading blank is added.
TEST(TextRoutinesTest, NumberTextHasNoPadding) {
  EXPECT_EQ(term::NumberText(0), "0");
  EXPECT_EQ(term::NumberText(7), "7");
  EXPECT_EQ(term::NumberText(-32768), "-32768");
  EXPECT_EQ(term::NumberText(32767), "32767");
}

// The backquote and the brace are the neighbours of a and z in ASCII, so a range one too wide
// would change them. The two high bytes are lower-case umlauts in CP437 and stay as they are.
TEST(TextRoutinesTest, UpperTextTouchesOnlyAsciiLetters) {
  EXPECT_EQ(term::UpperText("azAZ09{`\x84\x81"), "AZAZ09{`\x84\x81");
}

}  // namespace

// Corners of the output primitives and the local interpreter that the door's
// screens meet only now and then.
namespace {

constexpr uint8_t kUntouched = 99;

struct Screen {
  platform::Console console;
  term::LocalInterpreter interp;
  uint8_t fg = kUntouched;
  uint8_t bg = kUntouched;

  Screen() { console.SetWindow(1, 24); }

  void Feed(std::string_view s, bool string_entry) {
    if (string_entry) {
      interp.InterpretText(console, s, fg, bg);
      return;
    }
    for (char c : s) interp.InterpretChar(console, static_cast<uint8_t>(c), fg, bg);
  }
};

struct CornerCase {
  const char* name;
  std::string input;
  std::string row1;  // trailing blanks removed
  int x, y;
  int fg;
};

class InterpreterCornerTest : public ::testing::TestWithParam<CornerCase> {};

TEST_P(InterpreterCornerTest, BothEntriesAgree) {
  const CornerCase& c = GetParam();
  for (bool string_entry : {false, true}) {
    SCOPED_TRACE(string_entry ? "string entry" : "one-character entry");
    Screen s;
    s.Feed(c.input, string_entry);
    EXPECT_EQ(s.console.Text(1, 1), c.row1);
    EXPECT_EQ(s.console.WhereX(), c.x);
    EXPECT_EQ(s.console.WhereY(), c.y);
    EXPECT_EQ(s.fg, c.fg);
    EXPECT_FALSE(s.interp.held().InEscape);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corners, InterpreterCornerTest,
    ::testing::Values(
        // Right after the ESC a CR breaks the sequence off like any other
        // character: the ESC glyph shows and the CR is lost.
        CornerCase{"EscThenCr", "A\x1b\rB",
                   "A\x1b"
                   "B",
                   4, 1, kUntouched},
        // A tab between the ESC and the "[" is carried out, and the sequence
        // still waits for its "[".
        CornerCase{"TabBetweenEscAndBracket", "\x1b\t[1;31mX", "       X", 9, 1, 12},
        // Ctrl-N ends a sequence through both entries and shows what it held.
        CornerCase{"CtrlNShowsTheBuffer", "\x1b[12\x0E", "[12\x0E", 1, 2, kUntouched},
        // After a two-digit row the column sits at the fifth character; here
        // that is the command, so the column is 1.
        CornerCase{"TwoDigitRowEmptyColumn", "AB\x1b[12;H", "AB", 1, 12, kUntouched},
        // A one-digit row puts the column at the fourth character even when a
        // separator is missing.
        CornerCase{"OneDigitRowNoSeparator", "\x1b[3 45H", "", 45, 3, kUntouched}),
    [](const ::testing::TestParamInfo<CornerCase>& param_info) { return param_info.param.name; });

class OutputCornerTest : public ::testing::Test {
 protected:
  OutputCornerTest() { h.console.SetWindow(1, 24); }
  test::TermHarness h;
  term::Terminal& t = h.term;
};

// With the local screen off the notice is drawn even while the interpreter is
// not rendering, and the default colours become the local ones first.
TEST_F(OutputCornerTest, ScreenOffNoticeAlsoWithoutTheInterpreter) {
  t.settings.LocalScreenOff = true;
  t.out.LocalAnsi = false;
  h.console.Write("left");
  term::ClearScreen(t);
  EXPECT_EQ(h.Sent(), "\x1b[2J\x1b[H");
  EXPECT_EQ(t.out.LocalFg, 15);
  EXPECT_EQ(t.out.LocalBg, 1);
  const std::string screen = h.console.Text(1, 24);
  EXPECT_EQ(screen.find("left"), std::string::npos);
  EXPECT_NE(screen.find("DezEvoz v0.05"), std::string::npos);
  EXPECT_NE(screen.find("Local screen mode turned off."), std::string::npos);
}

TEST_F(OutputCornerTest, MoveCursorInLocalModeMovesOnlyTheConsole) {
  h.Local();
  term::MoveCursor(t, 7, 9);
  EXPECT_EQ(h.console.WhereX(), 7);
  EXPECT_EQ(h.console.WhereY(), 9);
  EXPECT_EQ(h.Sent(), "");
}

// The caller's colours follow every change even when nothing is drawn
// locally.
TEST_F(OutputCornerTest, ScreenOffStillSendsTheResetForLightGreyOnBlack) {
  t.settings.LocalScreenOff = true;
  term::SetBackground(t, 4);
  term::SetBackground(t, 0);
  EXPECT_EQ(h.Sent(), "\x1b[41m\x1b[0m");
  EXPECT_EQ(t.out.CurrentBg, 0);
  EXPECT_EQ(h.console.TextAttr(), 0x07);
}

}  // namespace
