// SPDX-License-Identifier: MIT
#include "term/chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "term/input.h"
#include "term/output.h"
#include "term/status.h"
#include "tests/support/term_harness.h"

namespace {

using namespace platform::literals;
namespace scan = platform::scan;

// Makes a string from a literal's view, so that it can be joined with +.
std::string Cp(std::string_view s) {
  return std::string(s);
}

// What an ANSI caller at 7 on 0 receives when the chat opens.
std::string Opening() {
  // The clear to the end of the line comes while the blue background is in force, which colours
  // the whole title row; 40 returns to black before the rows below are cleared.
  std::string s = "\x1b[18;1f\x1b[1;37;44m Chat Mode\x1b[K\x1b[40m";
  for (int row = 19; row <= 24; ++row) s += "\x1b[" + std::to_string(row) + ";1f\x1b[K";
  s += "\x1b[19;1f" + Cp("»"_cp) + "\x1b[31mThe Sysop has broken into chat with you.\r\n";
  // Bold is still on from the title, so 37 alone gives a bright prompt. The 0 then drops bold,
  // which makes the SysOp's own text dark red.
  s += "\x1b[37m" + Cp("»"_cp) + "\x1b[0;31m";
  return s;
}

// Rows 18 to 22 of the main screen's frame, as the chat redraws them.
std::string Frame() {
  std::string s;
  // The left corner covers columns 4 to 7 and leaves the cursor at 8; 65C moves it to 73, where
  // the right corner starts. Such moves skip cells without blanking them, so the area must be
  // cleared before the frame is drawn.
  s += Cp("\x1b[18;4H\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[65C▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp) +
       "\r\n";
  s +=
      Cp(" ▄\x1b[1;44m▄▀\x1b[0;34m▀    ▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄    ▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp) +
      "\r\n";
  s += Cp("  ▀\x1b[1;44m▀▄\x1b[0;34m"_cp);
  s += Cp(
      "▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄"_cp);
  s += Cp(
      "\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄"_cp);
  s += Cp("\x1b[1;44m▄▀\x1b[0;34m▀"_cp) + "\r\n";
  s += Cp(
      "    ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m"_cp);
  s += Cp(
      "▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀"_cp);
  s += Cp("\x1b[1;44m▀▄▀\x1b[0;34m▀"_cp) + "\r\n";
  // 6C moves from column 1 to 7, and the marks follow at 13, 19 and so on. There is no line end,
  // so the cursor stays on row 22.
  s += Cp(
      "\x1b[6C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀"_cp);
  return s;
}

// The screen below the chat, drawn back as the main menu draws its frame
// (an ASCII caller has none).
void DrawFrameBack(term::Terminal& t) {
  if (t.IsAnsi()) term::WriteText(t, Frame());
}

// What follows the Esc: the area cleared, the frame, the cursor put back.
std::string Closing(int col, int row) {
  std::string s = "\x1b[0m";
  // Rows 23 and 24 are cleared as well, though the frame ends on row 22, so they stay empty.
  for (int r = 18; r <= 24; ++r) s += "\x1b[" + std::to_string(r) + ";1f\x1b[K";
  s += Frame();
  s += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
  return s;
}

// A screen with something in the chat area, a routine waiting for a key at
// column 10 of row 5, a remote ANSI caller; Alt-C at the start.
class ChatTest : public ::testing::Test {
 protected:
  ChatTest() { Prepare(h); }

  static void Prepare(test::TermHarness& harness) {
    term::Terminal& term = harness.term;
    harness.console.SetWindow(1, 24);
    term.settings.BbsName = "Test BBS";
    term.status.StartMs = term.clock.MonotonicMs();
    term.in.LastActivityMs = term.clock.MonotonicMs();
    for (int row = 18; row <= 24; ++row) {
      harness.console.GotoXY(1, row);
      harness.console.Write("old screen line");
    }
    harness.console.GotoXY(10, 5);
    harness.keyboard.Extended(scan::kAltC, 0);
    term::RegisterChatEnded(term, &DrawFrameBack);
  }

  // The two sides have separate queues, so the times decide how their keys interleave.
  void Sysop(std::string_view keys, int64_t at_ms) { h.keyboard.Type(keys, at_ms); }
  void Caller(std::string_view bytes, int64_t at_ms) { h.driver.Receive(bytes, at_ms); }

  // Runs the wait that Alt-C breaks into. True with the key it delivered when
  // the chat ended; false when the script ran out in the middle of the chat,
  // which leaves the chat's screen to look at.
  static bool Run(test::TermHarness& harness, uint8_t& key) {
    // Two seconds of fake time are enough, as the scripts here have their last event at 600 ms or
    // before.
    harness.waiter.idle_limit_ms = 2'000;
    try {
      // When the script runs out, key keeps its old value. Other exceptions, such as ProgramExit,
      // pass through to the test.
      key = term::GetKey(harness.term);
      return true;
    } catch (const test::ScriptExhausted&) {
      return false;
    }
  }
  bool Run() { return Run(h, delivered); }

  // What the caller received after the opening.
  std::string AfterOpening() {
    // Sent empties the record, so this works once per run; a second call would fail the check of
    // the opening.
    std::string sent = h.Sent();
    const std::string opening = Opening();
    EXPECT_EQ(sent.substr(0, opening.size()), opening);
    // substr throws when the start lies past the end, so a record that is too short gives an empty
    // string after the failed check.
    return sent.size() >= opening.size() ? sent.substr(opening.size()) : "";
  }

  std::string Row(int row) const {
    // Trailing blanks go, so a cleared row compares equal to "".
    std::string text = h.console.RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  uint8_t Attr(int col, int row) const { return h.console.At(col, row).attr; }

  test::TermHarness h;
  term::Terminal& t = h.term;
  uint8_t delivered = 0;
};

// ---------------------------------------------------------------------------
// Opening

TEST_F(ChatTest, OpensWithTheTitleBarTheMessageAndThePrompt) {
  ASSERT_FALSE(Run());
  EXPECT_EQ(AfterOpening(), "");
  EXPECT_TRUE(t.in.InChat);
  // The reminder is on the local screen only, in the title bar.
  EXPECT_EQ(Row(18), Cp(" Chat Mode") + std::string(58, ' ') + "[ESC] exits");
  // The high digit is the background and the low one the foreground: 1 is blue, F bright white.
  // Checking all 80 columns covers the part filled only by the clear to the end of the line.
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(Attr(col, 18), 0x1F) << "column " << col;
  EXPECT_EQ(Row(19), Cp("»The Sysop has broken into chat with you."_cp));
  EXPECT_EQ(Attr(1, 19), 0x0F);
  // Red is 4 in PC colours, and the bold left over from the title adds 8, giving 0x0C.
  EXPECT_EQ(Attr(2, 19), 0x0C);
  EXPECT_EQ(Row(20), Cp("»"_cp));
  EXPECT_EQ(Attr(1, 20), 0x0F);
  for (int row = 21; row <= 24; ++row) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_EQ(h.console.WhereX(), 2);
  EXPECT_EQ(h.console.WhereY(), 20);
}

TEST_F(ChatTest, KeysFromBothSidesChangeColourAtEverySwitch) {
  Sysop("a", 100);
  Caller("b", 200);
  Sysop("c", 300);
  Caller("d", 400);
  Caller("e", 500);
  Sysop("f", 600);
  ASSERT_FALSE(Run());
  // A colour is sent only when the side changes. The opening ends in the SysOp's red, so "a" needs
  // none, and "d" and "e" share one.
  EXPECT_EQ(AfterOpening(), "a\x1b[35mb\x1b[31mc\x1b[35mde\x1b[31mf");
  EXPECT_EQ(Row(20), Cp("»abcdef"_cp));
  const uint8_t attrs[] = {0x04, 0x05, 0x04, 0x05, 0x05, 0x04};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Attr(2 + i, 20), attrs[i]) << "column " << 2 + i;
}

// ---------------------------------------------------------------------------
// Word wrap

struct WrapCase {
  // Used as the suffix of the test name, which may hold only letters, digits and underscores.
  const char* name;
  std::string keys;
  // Expected text without the prompt, which the test puts in front.
  std::string row20, row21;
};

class ChatWrapTest : public ChatTest, public ::testing::WithParamInterface<WrapCase> {};

// The prompt takes column 1, so the 77th character lands in column 78, and the line breaks right
// then without waiting for another key. In "blank", 70 letters, the blank and "wxyzuv" make 77:
// those six letters move down, and "q" is then typed behind them.
TEST_P(ChatWrapTest, BreaksTheLinePastColumn78) {
  const WrapCase& c = GetParam();
  Sysop(c.keys, 100);
  ASSERT_FALSE(Run());
  EXPECT_EQ(Row(20), Cp("»"_cp) + c.row20);
  EXPECT_EQ(Row(21), Cp("»"_cp) + c.row21);
  EXPECT_EQ(Row(22), "");
}

// Fills columns 2 to 71 and leaves seven up to column 78, room for one break character and six
// letters.
const std::string kA70(70, 'a');

// The break character stays on the old line; for a blank this does not show, as Row trims it. With
// two breaks the later one counts, so only the last word moves.
INSTANTIATE_TEST_SUITE_P(Cases, ChatWrapTest,
                         ::testing::Values(
                             // The unfinished word goes to the new line.
                             WrapCase{"blank", kA70 + " wxyzuvq", kA70, "wxyzuvq"},
                             WrapCase{"dash", kA70 + "-wxyzuvq", kA70 + "-", "wxyzuvq"},
                             WrapCase{"slash", kA70 + "/wxyzuvq", kA70 + "/", "wxyzuvq"},
                             WrapCase{"two_breaks", "ab " + std::string(67, 'c') + " wxyzuv",
                                      "ab " + std::string(67, 'c'), "wxyzuv"},
                             // Without a break the line just breaks.
                             WrapCase{"no_break", std::string(77, 'a') + "b", std::string(77, 'a'),
                                      "b"},
                             // A break taken back with Backspace is no break: the line just
                             // breaks, and nothing typed shows twice.
                             WrapCase{"erased_break", "abc \b" + std::string(74, 'd') + "e",
                                      "abc" + std::string(74, 'd'), "e"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ChatTest, CarryingAWordTakesItOffTheLineAndWritesItOnTheNext) {
  Sysop(kA70 + " wxyzuv", 100);
  ASSERT_FALSE(Run());
  std::string expected = kA70 + " wxyzuv";
  // Six letters are rubbed out one by one, each with a step back, a blank and a step back. The
  // blank before the word is not touched.
  for (int i = 0; i < 6; ++i) expected += "\b \b";
  // The new row and the two below it are cleared, then the cursor returns to the new row for the
  // prompt.
  expected += "\r\n\x1b[21;1f\x1b[K\x1b[22;1f\x1b[K\x1b[23;1f\x1b[K\x1b[21;1f";
  expected += "\x1b[1;37m" + Cp("»"_cp) + "\x1b[0;31mwxyzuv";
  EXPECT_EQ(AfterOpening(), expected);
  // The prompt and six letters fill columns 1 to 7.
  EXPECT_EQ(h.console.WhereX(), 8);
  EXPECT_EQ(h.console.WhereY(), 21);
}

TEST_F(ChatTest, AWrapOnRow24StartsAgainAtRow19WithOnePrompt) {
  // The four short lines take rows 20 to 23, so the long one is on row 24 when it wraps. Starting
  // again at row 19 clears rows 19 to 21, which removes the opening message, "one" and "two".
  Sysop("one\rtwo\rthree\rfour\r" + kA70 + " wxyzuvq", 100);
  ASSERT_FALSE(Run());
  EXPECT_EQ(Row(19), Cp("»wxyzuvq"_cp));
  EXPECT_EQ(Row(20), "");
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(Row(22), Cp("»three"_cp));
  EXPECT_EQ(Row(24), Cp("»"_cp) + kA70);
}

// ---------------------------------------------------------------------------
// Enter and Backspace

TEST_F(ChatTest, EnterOnRow24StartsAgainAtRow19AndClearsRows19To21) {
  // "one" starts on row 20 below the message, so "five" is on row 24 and the Enter after it goes
  // back to the top.
  Sysop("one\rtwo\rthree\rfour\rfive\rsix", 100);
  ASSERT_FALSE(Run());
  EXPECT_EQ(Row(19), Cp("»six"_cp));
  EXPECT_EQ(Row(20), "");
  EXPECT_EQ(Row(21), "");
  // The last lines stay below until the writing reaches them.
  EXPECT_EQ(Row(22), Cp("»three"_cp));
  EXPECT_EQ(Row(23), Cp("»four"_cp));
  EXPECT_EQ(Row(24), Cp("»five"_cp));
}

TEST_F(ChatTest, AfterStartingAgainEachNewLineClearsTheTwoBelowIt) {
  // "six" on row 19 clears rows 19 to 21; "seven" on row 20 clears rows 20 to 22 and so takes
  // "three" away.
  Sysop("one\rtwo\rthree\rfour\rfive\rsix\rseven", 100);
  ASSERT_FALSE(Run());
  EXPECT_EQ(Row(19), Cp("»six"_cp));
  EXPECT_EQ(Row(20), Cp("»seven"_cp));
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(Row(22), "");
  EXPECT_EQ(Row(23), Cp("»four"_cp));
  EXPECT_EQ(Row(24), Cp("»five"_cp));
}

TEST_F(ChatTest, EnterWritesThePromptInTheColourOfTheSideThatPressedIt) {
  // The first byte expected is the caller's colour, as the opening left the SysOp's in force.
  // After the white prompt the caller's colour has to be set again.
  Caller("hi\r", 100);
  ASSERT_FALSE(Run());
  EXPECT_EQ(AfterOpening(),
            "\x1b[35mhi\r\n\x1b[21;1f\x1b[K\x1b[22;1f\x1b[K\x1b[23;1f\x1b[K\x1b[21;1f"
            "\x1b[1;37m" +
                Cp("»"_cp) + "\x1b[0;35m");
  EXPECT_EQ(Row(21), Cp("»"_cp));
}

struct BackspaceCase {
  const char* name;
  std::string keys;
  std::string sent;
  std::string row20;
};

class ChatBackspaceTest : public ChatTest, public ::testing::WithParamInterface<BackspaceCase> {};

// At column 2 a Backspace sends nothing. After "ab", three of them send two erasures, since the
// third finds the cursor already behind the prompt.
TEST_P(ChatBackspaceTest, ErasesButNeverThePrompt) {
  Sysop(GetParam().keys, 100);
  ASSERT_FALSE(Run());
  EXPECT_EQ(AfterOpening(), GetParam().sent);
  EXPECT_EQ(Row(20), Cp("»"_cp) + GetParam().row20);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatBackspaceTest,
                         ::testing::Values(BackspaceCase{"at_column_2", "\b", "", ""},
                                           BackspaceCase{"at_column_2_twice", "\b\b", "", ""},
                                           BackspaceCase{"after_text", "ab\b", "ab\b \b", "a"},
                                           BackspaceCase{"back_to_the_prompt", "ab\b\b\b",
                                                         "ab\b \b\b \b", ""}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------
// Leaving the chat

struct EscCase {
  const char* name;
  bool remote;
};

class ChatEscTest : public ChatTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(ChatEscTest, EscFromEitherSideRedrawsTheFrameAndDeliversKey3) {
  Sysop("hi", 100);
  if (GetParam().remote) {
    Caller("\x1b", 200);
  } else {
    Sysop("\x1b", 200);
  }
  ASSERT_TRUE(Run());
  EXPECT_EQ(delivered, term::key::kChatDone);
  EXPECT_FALSE(t.in.InChat);
  // The Esc is echoed like other keys, so one from the caller first brings the change to the
  // caller's colour. The closing then returns the cursor to column 10 of row 5, where Prepare left
  // it.
  const std::string side = GetParam().remote ? "\x1b[35m" : "";
  EXPECT_EQ(AfterOpening(), "hi" + side + "\x1b" + Closing(10, 5));
  EXPECT_EQ(h.console.WhereX(), 10);
  EXPECT_EQ(h.console.WhereY(), 5);
  // The colour in force is the frame's last, blue on black.
  EXPECT_EQ(t.out.CurrentFg, 1);
  EXPECT_EQ(t.out.CurrentBg, 0);
}

INSTANTIATE_TEST_SUITE_P(Sides, ChatEscTest,
                         ::testing::Values(EscCase{"sysop", false}, EscCase{"caller", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ChatTest, WithNothingToDrawBackTheChatLeavesItsRowsClear) {
  term::RegisterChatEnded(t, nullptr);
  Sysop("hi\x1b", 100);
  ASSERT_TRUE(Run());
  EXPECT_EQ(delivered, term::key::kChatDone);
  std::string closing = "\x1b[0m";
  for (int r = 18; r <= 24; ++r) closing += "\x1b[" + std::to_string(r) + ";1f\x1b[K";
  EXPECT_EQ(AfterOpening(), "hi\x1b" + closing + "\x1b[5;10f");
  for (int row = 18; row <= 24; ++row) EXPECT_EQ(Row(row), "") << "row " << row;
}

TEST_F(ChatTest, TheLocalScreenShowsTheFrameAsItsBytesDrawIt) {
  Sysop("\x1b", 100);
  ASSERT_TRUE(Run());
  // The same bytes through a fresh terminal's local side.
  test::TermHarness fresh;
  fresh.Local();
  // The same window as in Prepare, so that both consoles treat the frame's line ends alike.
  fresh.console.SetWindow(1, 24);
  fresh.term.out.LocalAnsi = true;
  // The frame begins with its own cursor position, so the new terminal needs no placing first.
  // Comparing whole cells covers colours as well as characters, and shows that nothing of the old
  // text is left.
  term::WriteText(fresh.term, Frame());
  for (int row = 18; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      EXPECT_EQ(h.console.At(col, row), fresh.console.At(col, row))
          << "column " << col << " row " << row;
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(Row(24), "");
}

TEST_F(ChatTest, AltCDuringAChatIsIgnoredAndKey3ComesOnce) {
  Sysop("a", 100);
  h.keyboard.Extended(scan::kAltC, 200);
  Sysop("b", 300);
  Sysop("\x1b", 400);
  Sysop("z", 500);
  ASSERT_TRUE(Run());
  EXPECT_EQ(delivered, term::key::kChatDone);
  // The next wait must return the key typed after the Esc; a remembered Alt-C would open the chat
  // again or deliver kChatDone twice.
  EXPECT_EQ(term::GetKey(t), 'z');
  const std::string sent = AfterOpening();
  EXPECT_EQ(sent.substr(0, 3), "ab\x1b");
  EXPECT_EQ(sent.find("Chat Mode"), std::string::npos);
}

TEST_F(ChatTest, OtherHotKeysKeepWorkingDuringAChat) {
  h.keyboard.Extended(scan::kPgUp, 100);
  h.keyboard.Extended(scan::kAltT, 200);
  // The exception comes from the hooks' DoorShutdown and passes through Run, which catches only
  // ScriptExhausted. The time adjustment and the log line made before it can still be checked.
  EXPECT_THROW(Run(), platform::ProgramExit);
  EXPECT_EQ(t.in.TimeAdjust, 5);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"User ejected from DezEvoz by SysOp."});
}

// ---------------------------------------------------------------------------
// Other callers and screens

TEST_F(ChatTest, AnAsciiCallerGetsPlainScrollingText) {
  h.Remote(1);
  Sysop("hello", 100);
  Caller("there\r", 200);
  Sysop("\x1b", 300);
  ASSERT_TRUE(Run());
  EXPECT_EQ(delivered, term::key::kChatDone);
  // AfterOpening expects the ANSI opening, so the whole record is taken here instead.
  std::string sent = h.Sent();
  // No colours, no cursor positions, no clearing, no frame.
  EXPECT_EQ(sent.find("\x1b[K"), std::string::npos);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x1b'), 1) << sent;  // the echoed Esc
  EXPECT_NE(sent.find(" Chat Mode"), std::string::npos);
  EXPECT_NE(sent.find(Cp("»The Sysop has broken into chat with you.\r\n»hellothere\r"_cp)),
            std::string::npos)
      << sent;
  EXPECT_EQ(sent.find("[ESC] exits"), std::string::npos);
}

TEST_F(ChatTest, WithTheLocalScreenOffTheCallerGetsTheSameChatAndTheSysopOnlyTheReminder) {
  // The keys pass through the main paths in one go: 60 letters, the blank and 16 of the b's reach
  // column 78 and carry a word down, the later Enters run past row 24 back to row 19, and a Tab
  // and a Backspace follow on row 21.
  const std::string keys = std::string(60, 'a') + " " + std::string(30, 'b') +
                           "\rone\rtwo\rthree\r" + "four\rfive\r\tx\by";
  Sysop(keys, 100);
  ASSERT_FALSE(Run());
  const std::string screen_on = h.Sent();

  test::TermHarness off;
  Prepare(off);
  off.term.settings.LocalScreenOff = true;
  off.keyboard.Type(keys, 100);
  uint8_t key = 0;
  ASSERT_FALSE(Run(off, key));
  // The bytes include cursor positions and erasures, so equality shows that wrapping does not
  // depend on text being visible on the local screen.
  EXPECT_EQ(off.Sent(), screen_on);
  EXPECT_EQ(off.console.WhereX(), h.console.WhereX());
  EXPECT_EQ(off.console.WhereY(), h.console.WhereY());
  // The title's 10 characters and 58 blanks put the reminder at column 69, which is offset 68.
  EXPECT_EQ(off.console.RowText(18).substr(68, 11), "[ESC] exits");
  // The old lines must be gone and no chat text may take their place. The letter a occurs in the
  // opening message as well as in the typed keys.
  for (int row = 19; row <= 24; ++row) {
    EXPECT_EQ(off.console.RowText(row).find('a'), std::string::npos) << "row " << row;
    EXPECT_EQ(off.console.RowText(row).find("old screen"), std::string::npos) << "row " << row;
  }
}

TEST_F(ChatTest, WithTheLocalScreenOffAWrappedWordAndEscEndTheChat) {
  t.settings.LocalScreenOff = true;
  // The wrap comes at "v", so "q" and the Esc arrive on row 21. The line end with the move to row
  // 21 in the caller's bytes proves that the wrap took place.
  Sysop(kA70 + " wxyzuvq\x1b", 100);
  ASSERT_TRUE(Run());
  EXPECT_EQ(delivered, term::key::kChatDone);
  EXPECT_NE(h.Sent().find("\r\n\x1b[21;1f"), std::string::npos);
}

}  // namespace
