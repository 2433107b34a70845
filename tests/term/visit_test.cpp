// SPDX-License-Identifier: MIT
#include "term/visit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"
#include "term/input.h"
#include "term/multitasker.h"
#include "term/status.h"
#include "tests/support/term_harness.h"

namespace {

// What start-up asks of the terminal, step by step, over fakes.
class VisitTest : public ::testing::Test {
 protected:
  test::TermHarness h;
  term::Terminal& t = h.term;
};

TEST_F(VisitTest, ResetClearsTheLocalScreenAboveTheStatusRow) {
  t.in.PendingKey = 'x';
  t.in.InChat = true;
  t.status.HelpShown = true;
  t.out.LocalAnsi = true;
  h.console.Write("old");
  term::ResetTerminal(t);
  EXPECT_EQ(h.console.RowText(1).find("old"), std::string::npos);
  EXPECT_EQ(h.console.TextAttr(), 0x07);
  EXPECT_EQ(term::ScreenRows(t), 25);
  EXPECT_EQ(t.in.PendingKey, 0);
  EXPECT_FALSE(t.in.InChat);
  EXPECT_FALSE(t.status.HelpShown);
  EXPECT_FALSE(t.out.LocalAnsi);
  EXPECT_TRUE(t.status.StatusRedraw);
}

// A terminal start-up resets gets the SysOp's hot keys and the status line
// in its key wait, as if it never had any.
TEST_F(VisitTest, ResetConnectsTheSysopsKeysAndTheStatusLine) {
  t.in.HotKeys = {};
  t.in.Watch = nullptr;
  term::ResetTerminal(t);
  t.status.StartMs = h.clock.MonotonicMs();
  h.keyboard.Extended(platform::scan::kPgUp, 100);
  h.keyboard.Extended(platform::scan::kF1, 200);
  h.keyboard.Type("a", 2'500);
  EXPECT_EQ(term::GetKey(t), 'a');
  EXPECT_EQ(t.in.TimeAdjust, 5);
  EXPECT_TRUE(t.status.HelpShown);
  EXPECT_TRUE(h.console.RowText(25).ends_with("124:58 ")) << h.console.RowText(25);
  h.keyboard.Extended(platform::scan::kAltC, 2'600);
  h.keyboard.Type("\x1b", 2'700);
  EXPECT_EQ(term::GetKey(t), term::key::kChatDone);
}

TEST_F(VisitTest, TheVisitsClockStartsWithItsScreen) {
  h.clock.Advance(65'000);
  term::StartVisitScreen(t, true);
  EXPECT_TRUE(t.settings.LocalScreenOff);
  EXPECT_EQ(t.status.StartMs, 65'000);
}

TEST_F(VisitTest, AnAnsiCallerIsSentWhiteOnBlueBeforeTheMultitaskerLine) {
  term::TermSettings s;
  s.Emulation = 3;
  s.LocalMode = false;
  s.UserName = "Arthur Dent";
  h.clock.Advance(90'000);
  t.in.TimeAdjust = 5;
  term::BeginVisit(t, s, false);
  EXPECT_EQ(t.settings.UserName, "Arthur Dent");
  EXPECT_EQ(t.in.TimeAdjust, 0);
  EXPECT_EQ(t.in.LastActivityMs, h.clock.MonotonicMs());
  // White on blue, then the multitasker line's grey on black.
  EXPECT_EQ(h.Sent(), "\x1b[1;37m\x1b[44m\x1b[0m");
}

TEST_F(VisitTest, OtherCallersAreSentNoColours) {
  for (uint8_t emulation : {uint8_t{1}, uint8_t{4}}) {
    test::TermHarness fresh;
    term::TermSettings s;
    s.Emulation = emulation;
    s.LocalMode = false;
    term::BeginVisit(fresh.term, s, false);
    EXPECT_EQ(fresh.term.out.CurrentFg, 7) << int{emulation};
    EXPECT_EQ(fresh.term.out.CurrentBg, 0) << int{emulation};
    EXPECT_EQ(fresh.Sent(), "") << int{emulation};
  }
}

TEST_F(VisitTest, ADos5NetworkCountsAsOneOnlyWhereTheConfigurationSaysSo) {
  for (bool network_dos : {false, true}) {
    test::TermHarness fresh;
    term::SetMultitasker(fresh.term, term::Dos5Network);
    term::BeginVisit(fresh.term, {}, network_dos);
    EXPECT_EQ(fresh.term.status.MultitaskerKind, network_dos ? term::Dos5Network : term::Dos5);
  }
}

TEST_F(VisitTest, LocalModeAndLocalAnsiAreTheTerminalsToSet) {
  term::SetLocalMode(t, true);
  EXPECT_TRUE(t.settings.LocalMode);
  term::SetLocalMode(t, false);
  EXPECT_FALSE(t.settings.LocalMode);
  term::SetLocalAnsi(t, false);
  EXPECT_FALSE(t.out.LocalAnsi);
  term::SetLocalAnsi(t, true);
  EXPECT_TRUE(t.out.LocalAnsi);
}

}  // namespace
