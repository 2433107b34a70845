// Corners of the output primitives and the local interpreter that the door's
// screens meet only now and then.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/console.h"
#include "term/interpreter.h"
#include "term/output.h"
#include "tests/support/harness.h"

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
    EXPECT_FALSE(s.interp.InEscape);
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
  EXPECT_EQ(h.Sent(), "\x1b[2J");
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
