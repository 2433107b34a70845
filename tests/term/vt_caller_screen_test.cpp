// SPDX-License-Identifier: MIT
// A caller on a VT-style terminal (xterm, PuTTY, the Linux console, tmux)
// sees what the local screen shows: each place where such a terminal and an
// ANSI.SYS one part, the exact bytes the caller is sent and the real
// emulator's cells against the local console's.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "term/display.h"
#include "term/output.h"
#include "tests/support/term_harness.h"
#include "tests/support/vterm_screen.h"

namespace {

using namespace std::string_literals;

struct MendCase {
  const char* name;
  int col, row;  // where the cursor stands first (both screens)
  std::string text;
  std::string sent;
};

// Rows first..last of the test screen ("row N" on each) drawn again from
// column 1, as the door repaints them.
std::string Repainted(int first, int last, std::string_view first_row_text = "") {
  std::string out;
  for (int row = first; row <= last; ++row) {
    std::string text = row == first && !first_row_text.empty() ? std::string(first_row_text)
                                                               : "row " + std::to_string(row);
    text.resize(80, ' ');
    out += "\x1b[" + std::to_string(row) + ";1H" + (row == first ? "\x1b[0;37;40m" : "") + text;
  }
  return out;
}

void PrintTo(const MendCase& c, std::ostream* os) {
  *os << c.name;
}

class VtMendTest : public ::testing::TestWithParam<MendCase> {
 protected:
  VtMendTest() {
    h.console.SetWindow(1, 24);
    h.Remote(3);
  }
  test::TermHarness h;
};

TEST_P(VtMendTest, SendsTheBytesAndBothScreensAgree) {
  if (!test::VtermScreen::Available()) GTEST_SKIP() << "built without libvterm";
  const MendCase& c = GetParam();
  test::VtermScreen caller;
  // Something on every row, so a clear or a move that goes wrong shows.
  for (int row = 1; row <= 24; ++row) {
    term::MoveCursor(h.term, 1, row);
    term::WriteText(h.term, "row " + std::to_string(row));
  }
  term::MoveCursor(h.term, c.col, c.row);
  caller.Feed(h.Sent());
  ASSERT_EQ(test::ScreenDifferences(caller, h.console), "");

  term::WriteText(h.term, c.text);
  const std::string sent = h.Sent();
  EXPECT_EQ(sent, c.sent);
  caller.Feed(sent);
  EXPECT_EQ(test::ScreenDifferences(caller, h.console), "")
      << "caller:\n"
      << caller.Text() << "\nlocal:\n"
      << platform::Cp437ToUtf8(h.console.Text(1, 24));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VtMendTest,
    ::testing::Values(
        // Bytes both kinds of terminal read alike pass as they are.
        MendCase{"plain_text_colours_and_moves", 5, 5, "ab\x1b[1;31mc\x1b[0;44md\x1b[2;3Hx\x1b[K",
                 "ab\x1b[1;31mc\x1b[0;44md\x1b[2;3Hx\x1b[K"},
        MendCase{"colours_between_glyphs_up_to_column_80", 77, 7, "a\x1b[1;31mb\x1b[0mcd",
                 "a\x1b[1;31mb\x1b[0mcd\x1b[8;1H"},
        MendCase{"colour_number_read_otherwise_between_glyphs", 5, 5, "a\x1b[39mb\x1b[31mc",
                 "a\x1b[39m\x1b[0;90;40mb\x1b[31mc"},
        MendCase{"sequence_cut_by_cr_is_taken_up_by_the_next", 5, 5, "\x1b[1\r\x1b[31mx",
                 "\x1b[1\r\x1b[31m\x1b[5;5H\x1b[0;1;31;40mx"},
        MendCase{"clear_is_followed_by_home", 30, 12, "\x1b[0m\x1b[2Jtop",
                 "\x1b[0m\x1b[2J\x1b[Htop"},
        MendCase{"clear_on_a_background", 30, 12, "\x1b[44m\x1b[2Jtop", "\x1b[44m\x1b[2J\x1b[Htop"},
        MendCase{"form_feed_is_a_clear", 30, 12, "\x0Ctop", "\x0C\x1b[2J\x1b[H\x1b[0;37;40mtop"},
        MendCase{"glyph_in_column_80_goes_on_in_the_next_row", 79, 7, "abc", "ab\x1b[8;1Hc"},
        MendCase{"glyph_in_column_80_of_the_last_row_scrolls", 79, 24, "abc", "ab \bc"},
        MendCase{"crlf_after_column_80_is_one_more_row", 79, 7, "ab\r\nc", "ab\x1b[8;1H\r\nc"},
        MendCase{"tab_is_followed_by_the_blanks_the_local_screen_draws", 3, 4, "\tx",
                 "\t\x1b[4;3H     x"},
        MendCase{"tab_near_column_80_stops_where_the_local_one_does", 75, 9, "\tx",
                 "\t\x1b[9;75H     x\x1b[10;1H"},
        // Brightened without bold: the next colour is not bright here.
        MendCase{"sgr_without_numbers_brightens_here", 5, 5, "\x1b[31ma\x1b[mb\x1b[32mc",
                 "\x1b[31ma\x1b[m\x1b[0;91;40mb\x1b[32mc"},
        MendCase{"move_up_past_the_top_is_ignored_here", 6, 2, "\x1b[5Ax", "\x1b[5A\x1b[2;6Hx"},
        MendCase{"move_right_by_zero_stays_here", 6, 2, "\x1b[0Cx", "\x1b[0C\x1b[2;6Hx"},
        MendCase{"restore_of_a_saved_position", 3, 3, "\x1b[s\x1b[20;20Hab\x1b[uz",
                 "\x1b[s\x1b[20;20Hab\x1b[u\x1b[3;3Hz"},
        MendCase{"private_sequence_runs_on_to_the_next_end", 1, 1, "\x1b[?33h\n\x1b[1;31mX",
                 "\x1b[?33h\n\x1b[1;31m\x1b[1;1H\x1b[0;1;31;40mX"},
        // A VT terminal clears part of the screen or of the row on these;
        // the local screen reads colours or clears to the end of the row.
        MendCase{"clear_with_other_numbers_clears_everything_here", 30, 12, "\x1b[0;2Jtop",
                 "\x1b[0;2J\x1b[2J\x1b[H\x1b[0;37;40mtop"},
        MendCase{"erase_below_is_a_colour_change_here", 30, 12, "\x1b[1;31Jx",
                 "\x1b[1;31J" + Repainted(1, 24) + "\x1b[12;30H\x1b[0;1;31;40mx"},
        MendCase{"erase_of_the_row_start_clears_its_end_here", 3, 5, "\x1b[1Kx",
                 "\x1b[1K" + Repainted(5, 5, "ro") + "\x1b[5;3H\x1b[0;37;40mx"},
        // A VT terminal moves up a row on it.
        MendCase{"lower_case_k_erases_the_line_here", 4, 6, "\x1b[k", "\x1b[k\x1b[6;4H\x1b[K"},
        // The glyph itself is lost on a VT terminal; the cursor is kept in step.
        MendCase{"control_byte_is_a_glyph_here", 20, 6,
                 "a\x03"
                 "b",
                 "a\x03\x1b[6;22Hb"},
        MendCase{"esc_without_bracket_shows_here", 20, 6,
                 "a\x1b"
                 "7b",
                 "a\x1b"
                 "7\x1b[6;22Hb"}));

// The cells of every real ANSI screen in the test data, shown to an ANSI
// caller, equal the local screen's.
class VtSampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VtSampleTest, CallerSeesTheLocalScreen) {
  if (!test::VtermScreen::Available()) GTEST_SKIP() << "built without libvterm";
  test::TermHarness h;
  h.console.SetWindow(1, 24);
  h.Remote(3);
  test::TempDir dir;
  dir.Write("SAMPLE.ANS", test::TestData(std::string("ansi/") + GetParam()));
  term::ClearScreen(h.term);
  // Enter at every "More?" and pause code.
  for (int i = 0; i < 200; ++i) h.driver.Receive("\r", 1000 * (i + 1));
  EXPECT_TRUE(term::ShowDisplayFile(h.term, dir.File("SAMPLE")));
  test::VtermScreen caller;
  caller.Feed(h.Sent());
  EXPECT_EQ(test::ScreenDifferences(caller, h.console), "")
      << "caller:\n"
      << caller.Text() << "\nlocal:\n"
      << platform::Cp437ToUtf8(h.console.Text(1, 24));
}

INSTANTIATE_TEST_SUITE_P(Samples, VtSampleTest,
                         ::testing::Values("ansilove_bs-alove.ans", "ansilove_cl-al02.ans",
                                           "ansilove_cl-al05.ans", "ansilove_n-silove.ans",
                                           "enigma_MATRIX.ANS", "enigma_MMENU.ANS",
                                           "enigma_MSGLIST.ANS", "enigma_WELCOME1.ANS",
                                           "enigma_test.ans", "wwiv_lpconfig.ans",
                                           "wwiv_welcome.ans"));

// Every harness watches the caller's screen: it is compared at the door's
// waits once the door has cleared it, and a byte the local screen never saw
// is reported.
TEST(CallerScreenCheckTest, ComparesAtEachWaitAndReportsAScreenThatParts) {
  if (!test::VtermScreen::Available()) GTEST_SKIP() << "built without libvterm";
  test::TermHarness h;
  h.console.SetWindow(1, 24);
  h.Remote(3);
  term::WriteText(h.term, "before any clear");
  h.waiter.WaitForInput(10);
  EXPECT_EQ(h.caller_screen.compared(), 0);
  term::ClearScreen(h.term);
  term::WriteText(h.term, "hello");
  h.waiter.WaitForInput(10);
  EXPECT_EQ(h.caller_screen.compared(), 1);
  h.waiter.Sleep(10);  // nothing new on either side
  EXPECT_EQ(h.caller_screen.compared(), 1);
  h.port.ComSendText("!");
  EXPECT_NONFATAL_FAILURE(h.waiter.WaitForInput(10), "parts from the local screen");
}

}  // namespace
