// SPDX-License-Identifier: MIT
#include "platform/terminal_stream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/tty.h"
#include "tests/support/vterm_screen.h"

namespace {

using platform::TerminalStream;
using namespace platform::literals;

constexpr size_t kNone = TerminalStream::kNone;

struct PiecesCase {
  const char* what;
  std::vector<std::string> pieces;
  std::vector<size_t> places;  // one for each piece
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
  *os << c.what;
}

class PlaceAfterClearTest : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(PlaceAfterClearTest, FallsBetweenWholeSequencesAndCharactersAfterTheLastClear) {
  const PiecesCase& c = GetParam();
  TerminalStream stream;
  std::vector<size_t> places;
  for (const std::string& piece : c.pieces) places.push_back(stream.PlaceAfterClear(piece));
  EXPECT_EQ(places, c.places) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PlaceAfterClearTest,
    ::testing::Values(
        PiecesCase{"a clear, then whole text", {"\x1b[0m\x1b[2JHello"}, {13}},
        PiecesCase{"no clear, no place", {"\x1b[0;96;40mHello\x1b[1;1H"}, {kNone}},
        PiecesCase{
            "cut inside a colour after the clear", {"\x1b[2J\x1b[", "0;96;40mX"}, {4, kNone}},
        PiecesCase{"cut between Esc and [", {"\x1b[2JA\x1b", "[0m"}, {5, kNone}},
        PiecesCase{"the clear itself cut", {"\x1b[2", "J\x1b[3;1HA"}, {kNone, 8}},
        PiecesCase{"the clear cut after Esc", {"X\x1b", "[2J"}, {kNone, 3}},
        PiecesCase{"cut inside a glyph", {"\x1b[2J\xe2\x95", "\x90\xe2\x95\x90"}, {4, kNone}},
        PiecesCase{"a glyph cut short stands alone",
                   {"\x1b[2J\xe2\x95"
                    "A"},
                   {7}},
        PiecesCase{"only the last clear counts", {"\x1b[2JA\x1b[2JB\x1b[0;3"}, {10}},
        PiecesCase{"a clear in each piece", {"\x1b[2J", "\x1b[2J\x1b[0"}, {4, 4}},
        PiecesCase{"other erases are no clear", {"\x1b[J\x1b[1J\x1b[12J\x1b[?2J\x1b[2 J"}, {kNone}},
        PiecesCase{"a title string cut",
                   {"\x1b[2J\x1b]0;ti",
                    "tle\x07"
                    "A"},
                   {4, kNone}},
        PiecesCase{"a string ended by ST", {"\x1b]0;x\x1b", "\\\x1b[2J"}, {kNone, 5}},
        PiecesCase{"Esc in a string begins a clear", {"\x1b]0;x\x1b[2J"}, {9}},
        PiecesCase{"a string is no clear", {"\x1b_[2J\x07", "\x1b[2JA"}, {kNone, 5}},
        PiecesCase{"Cancel ends a sequence",
                   {"\x1b[2J\x1b[0;3\x18"
                    "A"},
                   {11}},
        PiecesCase{"controls inside a sequence", {"\x1b[2\rJ"}, {5}},
        PiecesCase{"a short sequence",
                   {"\x1b[2J\x1b(B\x1b"
                    "7"},
                   {9}}),
    [](const ::testing::TestParamInfo<PiecesCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p != 0; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
      return name;
    });

// What dezevoz-config attach writes below the door's picture on a taller
// terminal: saved, moved to row 26, restored.
std::string Reminder(const std::string& text) {
  return "\x1b"
         "7\x1b[26;1H\x1b[0m" +
         text +
         "\x1b[K\x1b"
         "8";
}

// A picture of the kind the door sends its SysOp: colours, box glyphs, the
// cursor in the middle, then a smaller update without a clear.
std::string DoorStream(platform::Console& console) {
  platform::TtyPresenter presenter(-1);
  console.TextColor(14);
  console.TextBackground(1);
  console.Write("  Qel Note To Next User  "_cp);
  console.GotoXY(3, 3);
  console.TextColor(11);
  console.TextBackground(0);
  console.Write("╔═══════╗ » L∙eave a note"_cp);
  console.GotoXY(70, 25);
  console.TextColor(31);
  console.Write("Time ░▒▓"_cp);
  console.GotoXY(10, 12);
  std::string stream = presenter.Update(console);
  console.GotoXY(3, 5);
  console.TextColor(10);
  console.Write("R∙ead the note"_cp);
  stream += presenter.Update(console);
  return stream;
}

TEST(TerminalStreamTest, ALineJoinedAfterTheClearLeavesThePictureWholeWhereverThePiecesAreCut) {
  if (!test::VtermScreen::Available()) GTEST_SKIP() << "built without libvterm";
  platform::Console console;
  const std::string stream = DoorStream(console);
  const std::string reminder = Reminder("Attached to node 1. Ctrl-] detaches.");
  constexpr uint64_t kPictureRows = (uint64_t{1} << platform::Console::kRows) - 1;
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    TerminalStream follower;
    std::string shown;
    int reminders = 0;
    for (const std::string_view piece :
         {std::string_view(stream).substr(0, cut), std::string_view(stream).substr(cut)}) {
      const size_t place = follower.PlaceAfterClear(piece);
      if (place == kNone) {
        shown += piece;
        continue;
      }
      ++reminders;
      shown += piece.substr(0, place);
      shown += reminder;
      shown += piece.substr(place);
    }
    ASSERT_EQ(reminders, 1) << "cut at " << cut;
    EXPECT_TRUE(follower.Between());
    test::VtermScreen terminal(true, 30, 100);
    terminal.Feed(shown);
    const std::string differences = test::ScreenDifferences(terminal, console, true, kPictureRows);
    ASSERT_EQ(differences, "") << "cut at " << cut << "\n" << terminal.Text();
    ASSERT_EQ(terminal.Row(26), "Attached to node 1. Ctrl-] detaches.") << "cut at " << cut;
    for (int row = 1; row <= 25; ++row)
      ASSERT_EQ(terminal.Row(row).size(), platform::Cp437ToUtf8(console.Text(row, row)).size())
          << "cut at " << cut << ", row " << row << ": " << terminal.Row(row);
  }
}

}  // namespace
