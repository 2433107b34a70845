// SPDX-License-Identifier: MIT
#include "term/status.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "term/input.h"
#include "term/output.h"
#include "tests/support/term_harness.h"

namespace {

using namespace platform::literals;
namespace scan = platform::scan;

// Makes a std::string of the view so that the pieces can be joined with + and compared with
// console text.
std::string Cp(std::string_view s) {
  return std::string(s);
}

// The status text left of the count-down for a name and a speed field, as
// the row shows it from column 1 (no count-down yet).
std::string StatusText(const std::string& name, const std::string& speed) {
  // The leading blank and the name fill columns 1 to 27, so up to 26 characters leave the rest in
  // place. The whole text is then 74 columns long and the count-down follows at 75. A longer name
  // is not cut and shifts everything after it.
  std::string row = " " + name;
  if (row.size() < 27) row.resize(27, ' ');
  row += Cp("│ "_cp) + "Qel Note To Next User v0.05 " + Cp("│"_cp) + speed + Cp("│"_cp) + "F1" +
         Cp("∙"_cp) + "Help" + Cp("│  "_cp);
  return row;
}

// Writes text into an 80-column row at a column, as the console would.
std::string Put(std::string row, int col, const std::string& text) {
  // Padding first keeps the replace position valid for a short row. The second resize cuts off
  // text that would run past column 80.
  row.resize(80, ' ');
  row.replace(static_cast<size_t>(col - 1), text.size(), text);
  row.resize(80);
  return row;
}

// The visit as start-up leaves it: the window above the status row, a remote
// ANSI caller with 30 minutes, the visit starting now.
class StatusTest : public ::testing::Test {
 protected:
  StatusTest() {
    h.console.SetWindow(1, 24);
    t.settings.UserName = "Arthur Dent";
    t.settings.TimeLeft = 30;
    StartVisit();
  }

  void StartVisit() {
    t.status.StartMs = t.clock.MonotonicMs();
    t.in.LastActivityMs = t.clock.MonotonicMs();
  }

  std::string Row() const { return h.console.RowText(25); }
  // Columns count from 1 and both ends are included: Cols(75, 79) takes five characters from
  // offset 74.
  std::string Cols(int from, int to) const {
    return Row().substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
  }
  uint8_t Attr(int col) const { return h.console.At(col, 25).attr; }

  // Tells whether f ended the program. Only ProgramExit is caught, so another exception still
  // fails the test instead of passing for an end of visit.
  template <typename F>
  bool Ends(F&& f) {
    try {
      f();
    } catch (const platform::ProgramExit&) {
      return true;
    }
    return false;
  }

  test::TermHarness h;
  term::Terminal& t = h.term;
};

// ---------------------------------------------------------------------------
// Elapsed time and minutes left

struct ElapsedCase {
  int64_t now_ms, start_ms;
  int hours, minutes, seconds;
};

class ElapsedTimeTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTimeTest, SplitsTheDifferenceIntoHoursMinutesAndSeconds) {
  const ElapsedCase& c = GetParam();
  const term::Elapsed e = term::ElapsedTime(c.now_ms, c.start_ms);
  EXPECT_EQ(e.hours, c.hours);
  EXPECT_EQ(e.minutes, c.minutes);
  EXPECT_EQ(e.seconds, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, ElapsedTimeTest,
                         ::testing::Values(ElapsedCase{0, 0, 0, 0, 0},
                                           ElapsedCase{65'000, 0, 0, 1, 5},
                                           ElapsedCase{5'415'000, 0, 1, 30, 15},
                                           ElapsedCase{86'420'000, 86'400'000, 0, 0, 20},
                                           // Part of a second does not count yet.
                                           ElapsedCase{65'999, 0, 0, 1, 5},
                                           ElapsedCase{1'200'000, 0, 0, 20, 0},
                                           ElapsedCase{7'201'000, 0, 2, 0, 1}));

// The adjustment is added after the whole minutes are taken off: 30 - 1 + 10 = 39. The result is
// not held at zero, as 30 - 1 - 35 = -6 shows.
TEST_F(StatusTest, MinutesLeftCountsWholeMinutesAndTheSysopsAdjustment) {
  h.clock.Advance(65'000);
  EXPECT_EQ(term::MinutesLeft(t), 29);  // the 5 seconds do not count
  t.in.TimeAdjust = 10;
  EXPECT_EQ(term::MinutesLeft(t), 39);
  t.in.TimeAdjust = -35;
  EXPECT_EQ(term::MinutesLeft(t), -6);
}

TEST_F(StatusTest, AVisitStartedBeforeMidnightCountsAcrossIt) {
  h.clock.SetDateTime({1996, 3, 5, 23, 50, 0, 0});
  StartVisit();
  h.clock.Advance(20 * 60'000);  // 00:10 the next day
  ASSERT_EQ(h.clock.Now().hour, 0);
  EXPECT_EQ(term::MinutesLeft(t), 10);
  term::UpdateStatusLine(t);
  EXPECT_EQ(Cols(72, 80), Cp("│  10:00 "_cp));
}

// The system clock set back or on while a caller is inside (NTP, the
// SysOp, daylight saving): the visit's time is what really went by.
struct ClockStepCase {
  const char* name;
  platform::DateTime stepped_to;
};

void PrintTo(const ClockStepCase& c, std::ostream* os) {
  *os << c.name;
}

class ClockStepTest : public StatusTest, public ::testing::WithParamInterface<ClockStepCase> {};

TEST_P(ClockStepTest, TheCountdownAndTheLimitFollowTheTimeThatWentBy) {
  t.settings.TimeLeft = 60;
  h.clock.Advance(10'000);  // 12:00:10
  h.clock.SetDateTime(GetParam().stepped_to);
  EXPECT_EQ(term::MinutesLeft(t), 60);
  EXPECT_FALSE(Ends([&] { term::UpdateStatusLine(t); }));
  EXPECT_EQ(Cols(75, 79), "59:50");
  // The time runs out an hour after the start, whatever the clock says.
  h.keyboard.Type("a", 3'599'000);
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  // Out at the hour; the notice's pause follows.
  EXPECT_EQ(h.clock.MonotonicMs(), 3'600'050);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Time limit exceeded."});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ClockStepTest,
    ::testing::Values(ClockStepCase{"BackTwentySecondsAcrossTheHour", {1996, 3, 5, 11, 59, 50, 0}},
                      ClockStepCase{"OnAnHour", {1996, 3, 5, 13, 0, 10, 0}},
                      ClockStepCase{"BackAnHour", {1996, 3, 5, 11, 0, 10, 0}},
                      ClockStepCase{"OnPastMidnight", {1996, 3, 6, 0, 0, 10, 0}}),
    [](const ::testing::TestParamInfo<ClockStepCase>& param_info) {
      return std::string(param_info.param.name);
    });

// ---------------------------------------------------------------------------
// The status row

TEST_F(StatusTest, FirstRefreshDrawsTheWholeRowInItsColours) {
  term::UpdateStatusLine(t);
  EXPECT_EQ(Row(), Put(StatusText("Arthur Dent", "38400"), 75, "30:00"));
  struct Span {
    int from, to;
    uint8_t attr;
  };
  // Blue background; 15 name, 9 bars, 14 title, 13 speed, 10 and 2 help
  // hint, 11 and 3 count-down.
  const Span spans[] = {{1, 27, 0x1F},  {28, 29, 0x19}, {30, 57, 0x1E}, {58, 58, 0x19},
                        {59, 63, 0x1D}, {64, 64, 0x19}, {65, 66, 0x1A}, {67, 67, 0x12},
                        {68, 71, 0x1A}, {72, 74, 0x19}, {75, 76, 0x1B}, {77, 77, 0x13},
                        {78, 79, 0x1B}};
  for (const Span& s : spans)
    for (int col = s.from; col <= s.to; ++col) EXPECT_EQ(Attr(col), s.attr) << "column " << col;
  // The mask keeps the background bits only, so the foreground of the blank last cell is left
  // open.
  EXPECT_EQ(Attr(80) & 0x70, 0x10);  // cleared to the end in blue
  // The full draw clears the flag, which is what limits later refreshes to the count-down.
  EXPECT_FALSE(t.status.StatusRedraw);
  // The caller never sees the SysOp's row.
  EXPECT_EQ(h.Sent(), "");
}

struct CountdownCase {
  int16_t time_left;
  int16_t adjust;
  int64_t elapsed_ms;
  std::string_view columns_72_to_79;
};

// StatusTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class CountdownTest : public StatusTest, public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(CountdownTest, PutsTheColonAtColumn77) {
  const CountdownCase& c = GetParam();
  t.settings.TimeLeft = c.time_left;
  t.in.TimeAdjust = c.adjust;
  h.clock.Advance(c.elapsed_ms);
  term::UpdateStatusLine(t);
  EXPECT_EQ(Cols(72, 79), Cp(c.columns_72_to_79)) << Row();
  EXPECT_EQ(Cols(77, 77), ":");
  EXPECT_EQ(Attr(77), 0x13);
}

// The count-down works in whole seconds gone: after 59,999 ms that is 59, so 30:00 becomes 29:01.
// With the adjustment, 999 + 5 minutes less 1:01 gives 1002:59.
INSTANTIATE_TEST_SUITE_P(Cases, CountdownTest,
                         ::testing::Values(CountdownCase{30, 0, 0, "│  30:00"_cp},
                                           CountdownCase{30, 0, 65'000, "│  28:55"_cp},
                                           CountdownCase{30, 0, 120'000, "│  28:00"_cp},
                                           CountdownCase{30, 0, 59'999, "│  29:01"_cp},
                                           CountdownCase{9, 0, 0, "│   9:00"_cp},
                                           CountdownCase{999, 0, 0, "│ 999:00"_cp},
                                           // Four digits start at column 73, with no blank before
                                           // them: the bar at 72 stays.
                                           CountdownCase{999, 5, 0, "│1004:00"_cp},
                                           CountdownCase{999, 5, 61'000, "│1002:59"_cp}));

// 995 + 5 minutes start as 1000:00 in columns 73 to 79. A second later the number starts at 74,
// and without a blank written before it the old 1 would stay and read 1999:59.
TEST_F(StatusTest, AShorterCountBlanksTheDigitALongerOneLeft) {
  t.settings.TimeLeft = 995;
  t.in.TimeAdjust = 5;
  term::UpdateStatusLine(t);
  EXPECT_EQ(Cols(72, 79), Cp("│1000:00"_cp));
  h.clock.Advance(1'000);
  term::UpdateStatusLine(t);
  EXPECT_EQ(Cols(72, 79), Cp("│ 999:59"_cp));
}

TEST_F(StatusTest, LaterRefreshesOnlyMoveTheCountdown) {
  term::UpdateStatusLine(t);
  // Something scribbled over the left part stays until a redraw is asked for.
  h.console.SetWindow(1, 25);
  // The window is widened to row 25 just for this write and set back to 24 rows before the next
  // refresh.
  h.console.GotoXY(1, 25);
  h.console.Write("scribble");
  h.console.SetWindow(1, 24);
  h.clock.Advance(1'000);
  term::UpdateStatusLine(t);
  EXPECT_EQ(Cols(1, 8), "scribble");
  EXPECT_EQ(Cols(75, 79), "29:59");
}

struct SpeedCase {
  int32_t baud;
  const char* field;
};

class SpeedFieldTest : public StatusTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedFieldTest, ShowsLocalOrTheSpeedInFiveColumns) {
  t.settings.BaudRate = GetParam().baud;
  term::UpdateStatusLine(t);
  EXPECT_EQ(Cols(59, 63), GetParam().field);
  EXPECT_EQ(Cols(64, 64), Cp("│"_cp));
}

// Speeds are right-aligned in five columns, 0 counts as local, and 115200 keeps its first five
// digits so that the bar at column 64 does not move.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedFieldTest,
                         ::testing::Values(SpeedCase{0, "Local"}, SpeedCase{300, "  300"},
                                           SpeedCase{2400, " 2400"}, SpeedCase{38400, "38400"},
                                           SpeedCase{115200, "11520"}));

TEST_F(StatusTest, LocalModeShowsLocal) {
  h.Local();
  term::UpdateStatusLine(t);
  EXPECT_EQ(Cols(59, 63), "Local");
}

// With the leading blank the name takes 28 columns, one more than the padded field.
TEST_F(StatusTest, ANameOf27CharactersPushesTheRestRightAndTheCountdownKeepsItsPlace) {
  const std::string name = "Zaphod Beeblebrox the Third";
  ASSERT_EQ(name.size(), 27u);
  t.settings.UserName = name;
  term::UpdateStatusLine(t);
  // Everything moves one column right; the count-down's blank takes the
  // second blank after the last bar.
  EXPECT_EQ(Row(), Put(Put(StatusText(name, "38400"), 74, " "), 75, "30:00"));
  EXPECT_EQ(Cols(29, 29), Cp("│"_cp));
  EXPECT_EQ(Cols(73, 73), Cp("│"_cp));
}

// The name pushes the text four columns right, to end at column 78, and the count-down then covers
// it from column 74. The text on row 24 would move up if writing the bottom row scrolled the
// screen.
TEST_F(StatusTest, AThirtyCharacterNameIsOverwrittenByTheCountdownWithoutScrolling) {
  h.console.GotoXY(1, 24);
  h.console.Write("last line");
  t.settings.UserName = "Slartibartfast of Magrathea Jr";
  ASSERT_EQ(t.settings.UserName.size(), 30u);
  term::UpdateStatusLine(t);
  EXPECT_EQ(Row(), Put(Put(StatusText(t.settings.UserName, "38400"), 74, " "), 75, "30:00"));
  EXPECT_EQ(Cols(69, 73), Cp("F1∙He"_cp));
  EXPECT_EQ(h.console.RowText(24).substr(0, 9), "last line");
}

// ---------------------------------------------------------------------------
// Time limit

TEST_F(StatusTest, TimeRunningOutEndsTheVisitAtTheNextRefresh) {
  // No key is scheduled, so only the time limit can end the wait.
  t.settings.TimeLeft = 1;
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  // Refreshed each second while waiting: out once a whole minute is gone.
  EXPECT_GE(h.clock.MonotonicMs(), 60'000);
  EXPECT_LT(h.clock.MonotonicMs(), 61'100);
  // The sequence places the caller's cursor on row 24, column 2, and the local row 24 checked
  // below likewise starts with one blank.
  EXPECT_EQ(h.Sent(), "\x1b[24;2f\x1b[1;33m\x1b[K***  Time limit exceeded!  ***");
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Time limit exceeded."});
  EXPECT_EQ(h.hooks.shutdowns, 1);
  EXPECT_EQ(h.console.RowText(24).substr(0, 31), " ***  Time limit exceeded!  ***");
  EXPECT_TRUE(h.console.CursorVisible());
  EXPECT_GE(h.waiter.slept_ms, 50);
}

// Without the status line the limit holds all the same: the caller inside
// must be out by the end that the node flag gives the other nodes.
TEST_F(StatusTest, WithoutTheStatusLineTimeRunningOutEndsTheVisitOnTime) {
  t.settings.StatusLineEnabled = false;
  t.settings.TimeLeft = 1;
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  // Out at the minute; the notice's pause follows.
  EXPECT_EQ(h.clock.MonotonicMs(), 60'050);
  EXPECT_EQ(h.Sent(), "\x1b[24;2f\x1b[1;33m\x1b[K***  Time limit exceeded!  ***");
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Time limit exceeded."});
  EXPECT_EQ(h.hooks.shutdowns, 1);
  EXPECT_TRUE(h.console.CursorVisible());
  // Nothing is drawn on the SysOp's row.
  EXPECT_EQ(Row(), std::string(80, ' '));
}

TEST_F(StatusTest, WithoutTheStatusLineACallerTypingAwayIsStillPutOut) {
  t.settings.StatusLineEnabled = false;
  t.settings.TimeLeft = 1;
  for (int64_t at = 500; at < 180'000; at += 500) h.keyboard.Type("x", at);
  EXPECT_TRUE(Ends([&] {
    for (;;) term::GetKey(t);
  }));
  EXPECT_EQ(h.clock.MonotonicMs(), 60'050);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Time limit exceeded."});
}

TEST_F(StatusTest, WithoutTheStatusLineTakingTimeAwayEndsTheVisitAtOnce) {
  t.settings.StatusLineEnabled = false;
  t.settings.TimeLeft = 10;
  h.keyboard.Extended(scan::kPgDn, 100);
  h.keyboard.Extended(scan::kPgDn, 200);
  h.keyboard.Type("x", 5'000);
  EXPECT_TRUE(Ends([&] { term::GetKey(t); }));
  EXPECT_EQ(h.clock.MonotonicMs(), 250);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Time limit exceeded."});
}

TEST_F(StatusTest, AnAsciiCallerGetsTheNoticeOnANewLineWithoutColour) {
  h.Remote(1);
  // Zero minutes already counts as run out, so the very first refresh ends the visit.
  t.settings.TimeLeft = 0;
  EXPECT_TRUE(Ends([&] { term::UpdateStatusLine(t); }));
  // No escape sequence at all: a plain terminal would print it.
  EXPECT_EQ(h.Sent(), "\r\n\r\n***  Time limit exceeded!  ***");
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Time limit exceeded."});
}

struct PgDnCase {
  int presses;
  bool ends;
};

class PgDnTest : public StatusTest, public ::testing::WithParamInterface<PgDnCase> {};

TEST_P(PgDnTest, TakingTimeAwayEndsTheVisitOnceNoMinuteIsLeft) {
  t.settings.TimeLeft = 10;
  // The presses come at 100, 200 and 300 ms, before the refresh at one second can end the visit.
  // That is why a third press still counts and the adjustment reaches -15, although two presses
  // already use up the 10 minutes.
  for (int i = 0; i < GetParam().presses; ++i) h.keyboard.Extended(scan::kPgDn, 100 * (i + 1));
  // Gives GetKey something to return when time is left: 10 - 5 minutes less 5 seconds shows as
  // 4:55.
  h.keyboard.Type("x", 5'000);
  uint8_t got = 0;
  EXPECT_EQ(Ends([&] { got = term::GetKey(t); }), GetParam().ends);
  EXPECT_EQ(t.in.TimeAdjust, -5 * GetParam().presses);
  if (GetParam().ends) {
    EXPECT_LT(h.clock.MonotonicMs(), 5'000);
    EXPECT_NE(h.Sent().find("***  Time limit exceeded!  ***"), std::string::npos);
    EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Time limit exceeded."});
  } else {
    EXPECT_EQ(got, 'x');
    EXPECT_EQ(Cols(75, 79), Cp(GetParam().presses == 1 ? " 4:55" : "14:55"));
    EXPECT_TRUE(h.hooks.log.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PgDnTest,
                         ::testing::Values(PgDnCase{1, false}, PgDnCase{2, true},
                                           PgDnCase{3, true}));

// Two presses add 5 minutes each, and the refresh at one second shows 40:00 less 1 second. The x
// at 1.5 seconds comes before another refresh could change that.
TEST_F(StatusTest, PgUpAddsTimeThatTheNextRefreshShows) {
  h.keyboard.Extended(scan::kPgUp, 100);
  h.keyboard.Extended(scan::kPgUp, 200);
  h.keyboard.Type("x", 1'500);
  EXPECT_EQ(term::GetKey(t), 'x');
  EXPECT_EQ(Cols(75, 79), "39:59");
}

// ---------------------------------------------------------------------------
// Help line

constexpr std::string_view kHelpText =
    "  F1 Toggle │ Alt∙C Chat │ Alt∙T Twit │ PgUp/PgDn ±5 Min"_cp;

// Columns 57 to 80 must match the row saved before the toggle, so the speed and the count-down
// stay visible beside the help.
TEST_F(StatusTest, HelpLineReplacesColumns1To56InItsColours) {
  term::UpdateStatusLine(t);
  const std::string status = Row();
  term::ToggleHelpLine(t);
  EXPECT_TRUE(t.status.HelpShown);
  EXPECT_EQ(Row(), Put(status, 1, Cp(kHelpText)));
  // The column numbers below hold only if each character, bars and dots included, is a single
  // byte.
  ASSERT_EQ(kHelpText.size(), 56u);
  struct Piece {
    int from, to, colour;
  };
  const Piece pieces[] = {{1, 5, 15},   {6, 12, 7},  {13, 14, 9}, {15, 17, 15}, {18, 18, 9},
                          {19, 20, 15}, {21, 25, 7}, {26, 27, 9}, {28, 30, 15}, {31, 31, 9},
                          {32, 33, 15}, {34, 38, 7}, {39, 40, 9}, {41, 44, 15}, {45, 45, 9},
                          {46, 50, 15}, {51, 56, 7}};
  for (const Piece& p : pieces)
    for (int col = p.from; col <= p.to; ++col)
      EXPECT_EQ(Attr(col), 0x10 | p.colour) << "column " << col;
  EXPECT_EQ(h.Sent(), "");
}

// The keys fall on whole seconds, so the row is compared at 2 seconds (29:58) with the help shown
// and at 4 seconds (29:56) without it.
TEST_F(StatusTest, HelpLineToggledTwiceBringsTheStatusTextBack) {
  term::UpdateStatusLine(t);  // as the first wait of the visit does
  h.keyboard.Extended(scan::kF1, 1'000);
  h.keyboard.Type("a", 2'000);
  h.keyboard.Extended(scan::kF1, 3'000);
  h.keyboard.Type("b", 4'000);

  EXPECT_EQ(term::GetKey(t), 'a');  // F1 itself is never delivered
  // Refreshes keep the count-down current and leave the help line alone.
  EXPECT_EQ(Row(), Put(Put(StatusText("Arthur Dent", "38400"), 75, "29:58"), 1, Cp(kHelpText)));

  EXPECT_EQ(term::GetKey(t), 'b');
  EXPECT_FALSE(t.status.HelpShown);
  EXPECT_EQ(Row(), Put(StatusText("Arthur Dent", "38400"), 75, "29:56"));
}

TEST_F(StatusTest, WithTheStatusLineOffF1DrawsNothingButStillToggles) {
  t.settings.StatusLineEnabled = false;
  term::ToggleHelpLine(t);
  EXPECT_TRUE(t.status.HelpShown);
  EXPECT_EQ(Row(), std::string(80, ' '));
  term::ToggleHelpLine(t);
  EXPECT_FALSE(t.status.HelpShown);
  // The redraw stays due, so the status text can return once a refresh is allowed to draw.
  EXPECT_TRUE(t.status.StatusRedraw);
}

// ---------------------------------------------------------------------------
// Local screen off

TEST_F(StatusTest, ScreenOffNoticeMovesOnCountdownSeconds0_6_12AtMostOncePerSecond) {
  t.settings.LocalScreenOff = true;
  std::vector<int> notices;
  // From 29:15 to 28:59, refreshed twice a second.
  h.clock.Advance(45'000);
  // Two refreshes fall in each count-down second, so a notice drawn on both would put 12, 6 and 0
  // in the list twice.
  for (int step = 0; step < 34; ++step) {
    h.console.ClrScr();  // the notice is in the window; start each refresh without it
    term::UpdateStatusLine(t);
    if (h.console.Text(1, 24).find("Local screen mode turned off.") != std::string::npos)
      notices.push_back(std::stoi(Cols(78, 79)));
    EXPECT_NE(Row().find("Arthur Dent"), std::string::npos);  // the row is still drawn
    EXPECT_FALSE(h.console.CursorVisible());
    h.clock.Advance(500);
  }
  EXPECT_EQ(notices, (std::vector<int>{12, 6, 0}));
  // Still 0 after the refreshes at 28:59: the field keeps the second of the last notice, not of
  // the last refresh.
  EXPECT_EQ(t.status.LastNoticeSecond, 0);
}

// ---------------------------------------------------------------------------
// What the refresh leaves as it found it

struct LeftAsFoundCase {
  const char* name;
  std::function<void(term::Terminal&)> run;
  int col, row;
  int fg, bg;
};

class LeftAsFoundTest : public StatusTest, public ::testing::WithParamInterface<LeftAsFoundCase> {};

// The refresh writes below the window in colours of its own, so the cursor, window, local colours
// and attribute are all compared with their values from before the call.
TEST_P(LeftAsFoundTest, CursorWindowAndLocalColours) {
  const LeftAsFoundCase& c = GetParam();
  h.clock.Advance(1'000);  // 29:59, no notice second
  term::SetLocalForeground(t, c.fg);
  term::SetLocalBackground(t, c.bg);
  // Taken after both colours are set, so it is the attribute the call has to bring back.
  const uint8_t attr = h.console.TextAttr();
  h.console.GotoXY(c.col, c.row);
  c.run(t);
  EXPECT_EQ(h.console.WhereX(), c.col);
  EXPECT_EQ(h.console.WhereY(), c.row);
  EXPECT_EQ(h.console.WindowTop(), 1);
  EXPECT_EQ(h.console.WindowBottom(), 24);
  EXPECT_EQ(t.out.LocalFg, c.fg);
  EXPECT_EQ(t.out.LocalBg, c.bg);
  EXPECT_EQ(h.console.TextAttr(), attr);
  EXPECT_TRUE(h.console.CursorVisible());
  EXPECT_EQ(h.Sent(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftAsFoundTest,
    ::testing::Values(
        LeftAsFoundCase{"first_refresh", [](term::Terminal& term) { term::UpdateStatusLine(term); },
                        33, 7, 12, 3},
        LeftAsFoundCase{"later_refresh",
                        [](term::Terminal& term) {
                          // The first call draws the whole row and the second only the count-down,
                          // so both paths have to restore the state. The cursor waits at the
                          // window's last cell, column 80 of row 24.
                          term::UpdateStatusLine(term);
                          term::UpdateStatusLine(term);
                        },
                        80, 24, 10, 0},
        LeftAsFoundCase{"blinking_colour",
                        [](term::Terminal& term) { term::UpdateStatusLine(term); }, 1, 1, 20, 2},
        LeftAsFoundCase{"help_line", [](term::Terminal& term) { term::ToggleHelpLine(term); }, 40,
                        12, 14, 4}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// An exception to the rule above: for this caller the refresh leaves light grey instead of the 12
// set before it.
TEST_F(StatusTest, ForAnAsciiCallerTheLocalColourEndsAtLightGrey) {
  h.Remote(1);
  term::SetLocalForeground(t, 12);
  term::UpdateStatusLine(t);
  EXPECT_EQ(t.out.LocalFg, 7);
  EXPECT_EQ(h.console.TextAttr() & 0x0F, 7);
}

TEST_F(StatusTest, WithTheScreenOffTheCursorStaysHidden) {
  t.settings.LocalScreenOff = true;
  // Moves the count-down to 29:59, since at 30:00 the notice would be due as well.
  h.clock.Advance(1'000);
  term::UpdateStatusLine(t);
  EXPECT_FALSE(h.console.CursorVisible());
  term::ToggleHelpLine(t);
  EXPECT_FALSE(h.console.CursorVisible());
}

}  // namespace
