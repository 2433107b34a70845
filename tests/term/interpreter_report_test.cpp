// SPDX-License-Identifier: MIT
// What the local interpreter says each step did: the reports a sender to
// another kind of terminal acts on, as transcripts (kind, bytes taken and
// what else the step tells), and the bytes a VT-style caller is sent for
// the cases where those reports decide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "term/interpreter.h"
#include "term/output.h"
#include "tests/support/term_harness.h"

namespace {

using Kind = term::Effect::Kind;
using Entry = term::LocalInterpreter::Entry;

std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::kGlyphs:
      return "glyphs";
    case Kind::kControl:
      return "control";
    case Kind::kControlGlyph:
      return "control-glyph";
    case Kind::kClear:
      return "clear";
    case Kind::kTab:
      return "tab";
    case Kind::kEscape:
      return "escape";
    case Kind::kCollected:
      return "collected";
    case Kind::kSequence:
      return "sequence";
    case Kind::kPairDropped:
      return "pair-dropped";
  }
  return "?";
}

// One report as a line: kind and length, then what else it says.
std::string Line(const term::Effect& e) {
  std::string line = KindName(e.kind) + " " + std::to_string(e.length);
  if (e.kind == Kind::kSequence)
    line += " " + std::string(1, static_cast<char>(e.final)) + " " + std::string(e.sequence);
  if (e.kind == Kind::kTab) line += " blanks " + std::to_string(e.blanks);
  if (e.wrapped) line += " wrapped";
  if (e.cleared) line += " cleared";
  if (e.in_escape) line += " in-escape";
  if (e.bold) line += " bold";
  return line;
}

struct ReportCase {
  const char* name;
  int col, row;                     // where the cursor stands first
  std::vector<std::string> pieces;  // given to the interpreter one after another
  std::vector<std::string> reports;
  Entry entry = Entry::kText;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::string> Reports(const ReportCase& c) {
  platform::Console console;
  console.SetWindow(1, 24);
  console.GotoXY(c.col, c.row);
  term::LocalInterpreter interp;
  uint8_t fg = 7, bg = 0;
  std::vector<std::string> reports;
  for (const std::string& piece : c.pieces) {
    std::string_view s = piece;
    while (!s.empty()) {
      const term::Effect e = interp.Step(console, s, c.entry, fg, bg);
      reports.push_back(Line(e));
      if (e.length == 0) return reports;
      s.remove_prefix(e.length);
    }
  }
  return reports;
}

class InterpreterReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(InterpreterReportTest, SaysWhatEachStepDid) {
  EXPECT_EQ(Reports(GetParam()), GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InterpreterReportTest,
    ::testing::Values(
        // Glyphs and the plain colour changes among them are one run.
        ReportCase{"glyphs_and_plain_colours_are_one_run",
                   1,
                   1,
                   {"ab\x1b[1;31mc\x1b[0;44md"},
                   {"glyphs 18"}},
        ReportCase{"run_of_colours_alone", 1, 1, {"\x1b[1m\x1b[5;33m"}, {"glyphs 11 bold"}},
        // The glyph in column 80 is a step of its own, and wraps.
        ReportCase{"glyph_in_column_80_wraps_alone",
                   78,
                   3,
                   {"abcd"},
                   {"glyphs 2", "glyphs 1 wrapped", "glyphs 1"}},
        ReportCase{"colours_before_column_80_stay_in_the_run",
                   79,
                   3,
                   {"a\x1b[31mb"},
                   {"glyphs 6", "glyphs 1 wrapped"}},
        // Other colour numbers, or other sequences, are sequences of their own.
        ReportCase{"colour_read_otherwise_is_a_sequence",
                   1,
                   1,
                   {"a\x1b[39mb"},
                   {"glyphs 1", "sequence 5 m [39", "glyphs 1"}},
        ReportCase{"three_digits_are_a_sequence", 1, 1, {"\x1b[100m"}, {"sequence 6 m [100"}},
        ReportCase{"bare_sgr_is_a_sequence", 1, 1, {"\x1b[m"}, {"sequence 3 m ["}},
        ReportCase{"cursor_move", 1, 1, {"\x1b[5;10H"}, {"sequence 7 H [5;10"}},
        // A 2 among the colours clears, as a form feed does.
        ReportCase{"erase_of_the_screen_clears", 4, 4, {"\x1b[2J"}, {"sequence 4 J [2 cleared"}},
        ReportCase{
            "two_among_colours_clears", 4, 4, {"\x1b[1;2m"}, {"sequence 6 m [1;2 cleared bold"}},
        ReportCase{"form_feed_clears", 4, 4, {"\x0c"}, {"clear 1 cleared"}},
        ReportCase{"form_feed_inside_a_sequence",
                   1,
                   1,
                   {"\x1b[1\x0c;31m"},
                   {"collected 3", "clear 1 cleared in-escape", "sequence 4 m [1;31 bold"}},
        ReportCase{"tab_draws_blanks", 3, 1, {"\t"}, {"tab 1 blanks 5"}},
        ReportCase{"tab_in_column_80_wraps", 80, 1, {"\t"}, {"tab 1 blanks 8 wrapped"}},
        ReportCase{"tab_inside_a_sequence",
                   1,
                   1,
                   {"\x1b[3\t1m"},
                   {"collected 3", "tab 1 blanks 7 in-escape", "sequence 2 m [31"}},
        ReportCase{"line_controls",
                   5,
                   5,
                   {"\r\n\b\a"},
                   {"control 1", "control 1", "control 1", "control 1"}},
        ReportCase{"control_byte_and_del_show_as_glyphs",
                   80,
                   2,
                   {"\x03\x7f"},
                   {"control-glyph 1 wrapped", "control-glyph 1"}},
        ReportCase{"esc_and_another_byte_drop_the_pair",
                   80,
                   2,
                   {"\x1b[1m\x1b("},
                   {"glyphs 4 bold", "escape 1 bold", "pair-dropped 1 wrapped"}},
        // A CR suspends a sequence; the next one is appended to it, even with
        // glyphs between, and is no plain colour change then.
        ReportCase{"cr_suspends_and_the_next_sequence_joins",
                   1,
                   1,
                   {"\x1b[1\rab\x1b[31mx"},
                   {"collected 4", "glyphs 2", "sequence 5 m [1\r[31 bold", "glyphs 1 bold"}},
        // A sequence cut between calls is collected, then carried out.
        ReportCase{"sequence_cut_between_calls",
                   1,
                   1,
                   {"\x1b[1;3", "1mx"},
                   {"collected 5", "sequence 2 m [1;31 bold", "glyphs 1 bold"}},
        // The 255 characters kept: the byte that ends a longer sequence is
        // not among them.
        ReportCase{"overlong_sequence_keeps_255",
                   1,
                   1,
                   {"\x1b[" + std::string(300, '1') + "m"},
                   {"sequence 303 m [" + std::string(254, '1') + " wrapped"}},
        // What the repertoire lacks is shown as text, which may wrap.
        ReportCase{"unknown_sequence_shown_wraps",
                   78,
                   1,
                   {"\x1b[12\x0e"},
                   {"sequence 5 \x0e [12 wrapped"}},
        ReportCase{"status_request_ends_through_the_one_character_entry",
                   1,
                   1,
                   {"\x1b[6n"},
                   {"sequence 4 n [6"},
                   Entry::kChar},
        ReportCase{"status_request_runs_on_through_the_string_entry",
                   1,
                   1,
                   {"\x1b[6n"},
                   {"collected 4"},
                   Entry::kText}),
    [](const ::testing::TestParamInfo<ReportCase>& param_info) {
      return std::string(param_info.param.name);
    });

// What the reports decide for a VT-style caller: a sequence taken up after a
// CR is stated again in full even with glyphs between, and the bytes of a
// run go out as they are.
TEST(InterpreterReportTest, ReportsDecideWhatTheCallerIsSent) {
  struct SentCase {
    std::string text;
    std::string sent;
  };
  const std::vector<SentCase> cases = {
      {"ab\x1b[1;31mc\x1b[0;44md", "ab\x1b[1;31mc\x1b[0;44md"},
      {"\x1b[1\rab\x1b[31mx", "\x1b[1\rab\x1b[31m\x1b[5;7H\x1b[0;1;31;40mx"},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    test::TermHarness h;
    h.console.SetWindow(1, 24);
    term::MoveCursor(h.term, 5, 5);
    h.Sent();
    term::WriteText(h.term, c.text);
    EXPECT_EQ(h.Sent(), c.sent);
  }
}

}  // namespace
