// SPDX-License-Identifier: MIT
// dezevoz-config attach on a terminal taller and wider than the door's
// picture: the reminder of Ctrl-] stays on the row below the picture, and
// the picture stays whole however the door's bytes are cut on the way.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/tty.h"
#include "tests/e2e/console_door_fake.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/vterm_screen.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace platform::literals;

constexpr int kTallRows = 30;
constexpr int kWideColumns = 100;
constexpr auto kLong = 30s;
const std::string kReminderText = "Attached to node 1. Ctrl-] detaches.";
// How the tool begins the reminder under the picture.
constexpr std::string_view kReminderStart =
    "\x1b"
    "7\x1b[26;1H";

// The door's picture of a menu, as it sends it to a SysOp who has just come.
std::string MenuPicture(platform::Console& console) {
  console.TextBackground(1);
  console.ClrScr();
  for (int row = 2; row <= 24; row += 2) {
    console.GotoXY(4, row);
    console.TextColor(row % 16);
    console.Write("╔═══ » R∙ead the note ═══╗ "_cp);
    console.TextColor(11);
    console.Write("Quit To BBS");
  }
  console.GotoXY(1, 25);
  console.TextBackground(3);
  console.TextColor(15);
  console.Write(" Zaphod Beeblebrox  Time ░▒▓"_cp);
  console.GotoXY(12, 8);
  platform::TtyPresenter presenter(-1);
  return presenter.Update(console);
}

// Whether a reminder was put between the bytes of one UTF-8 character (some
// terminals take such a character back whole, others draw it as an error).
bool SplitsACharacter(const std::string& output) {
  for (size_t at = output.find(kReminderStart); at != std::string::npos;
       at = output.find(kReminderStart, at + 1)) {
    size_t continuations = 0;
    for (size_t i = at; i > 0 && continuations < 4; --i) {
      const auto b = static_cast<uint8_t>(output[i - 1]);
      if ((b & 0xC0) == 0x80) {
        ++continuations;
        continue;
      }
      if (b >= 0xC0 && continuations < platform::Utf8LeadOf(b).extra) return true;
      break;
    }
  }
  return false;
}

// What the SysOp's terminal shows agrees with the door's picture, with the
// reminder on the row below it and nothing beside or under either.
std::string Disagreements(const std::string& output, const platform::Console& console) {
  VtermScreen terminal(true, kTallRows, kWideColumns);
  terminal.Feed(output);
  constexpr uint64_t kPictureRows = (uint64_t{1} << platform::Console::kRows) - 1;
  std::string report = ScreenDifferences(terminal, console, true, kPictureRows);
  for (int row = 1; row <= platform::Console::kRows; ++row) {
    const VtermScreen::CellView past = terminal.At(platform::Console::kColumns + 1, row);
    if (past.ch != U' ') report += "row " + std::to_string(row) + " goes past column 80\n";
  }
  if (SplitsACharacter(output)) report += "the reminder splits a character\n";
  if (terminal.Row(26) != kReminderText) report += "row 26: |" + terminal.Row(26) + "|\n";
  for (int row = 27; row <= kTallRows; ++row)
    if (!terminal.Row(row).empty()) report += "row " + std::to_string(row) + " is not blank\n";
  return report.empty() ? report : report + terminal.Text();
}

PtyProcess::Options TallAttach(const std::string& dir) {
  PtyProcess::Options o;
  o.program = ConfigTool();
  o.args = {"attach", "1", dir};
  o.cwd = "/";
  o.rows = kTallRows;
  o.cols = kWideColumns;
  return o;
}

// Where the door's bytes are cut between two reads of the tool, found in
// the picture.
struct CutCase {
  const char* name;
  std::string_view after;  // the cut follows the first of these after the clear...
  size_t into;             // ...this many bytes into it
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class AttachOnATallTerminalTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(AttachOnATallTerminalTest, KeepsTheReminderBelowAWholePicture) {
  if (!VtermScreen::Available()) GTEST_SKIP() << "built without libvterm";
  platform::Console console;
  const std::string picture = MenuPicture(console);
  const size_t clear = picture.find("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  const CutCase& c = GetParam();
  const size_t at = picture.find(c.after, c.after == "\x1b[2J" ? 0 : clear + 4);
  ASSERT_NE(at, std::string::npos) << c.name;
  const size_t cut = at + c.into;

  TempDir dir;
  FakeConsoleDoor door(dir.File("DEZEVOZ.N1.SCK"));
  ASSERT_TRUE(door.Listening());
  PtyProcess attach(TallAttach(dir.path()));
  ASSERT_TRUE(door.Accept());
  ASSERT_TRUE(door.Say("OK DezEvoz node 1\n"));
  ASSERT_TRUE(attach.ReadUntilContains(kReminderText, kLong)) << attach.output();
  // The first piece is through the tool before the second is sent, so the
  // tool reads them apart. What it added is left out of the comparison.
  const std::string first = picture.substr(0, cut);
  ASSERT_TRUE(door.Say(first));
  ASSERT_TRUE(attach.ReadUntil(
      [&](const std::string& out) {
        std::string relayed = out.substr(out.find(kReminderText) + kReminderText.size());
        for (size_t r; (r = relayed.find(kReminderText)) != std::string::npos;)
          relayed.erase(r, kReminderText.size());
        for (const std::string& added :
             {std::string(kReminderStart) + "\x1b[0m", std::string("\x1b[K\x1b"
                                                                   "8")})
          for (size_t r; (r = relayed.find(added)) != std::string::npos;)
            relayed.erase(r, added.size());
        return relayed.find(first) != std::string::npos;
      },
      kLong))
      << attach.output();
  ASSERT_TRUE(door.Say(picture.substr(cut)));
  EXPECT_TRUE(attach.ReadUntil(
      [&](const std::string& out) { return Disagreements(out, console).empty(); }, kLong))
      << Disagreements(attach.output(), console);

  attach.Write("\x1d");  // Ctrl-]
  EXPECT_TRUE(attach.ReadUntilContains("Detached from node 1; the visit goes on.", kLong))
      << attach.output();
  EXPECT_EQ(attach.Wait(kLong), 0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, AttachOnATallTerminalTest,
                         ::testing::Values(CutCase{"InsideTheClear", "\x1b[2J", 3},
                                           CutCase{"AfterTheClear", "\x1b[2J", 4},
                                           CutCase{"BetweenEscAndBracket", "\x1b[0;", 1},
                                           CutCase{"InsideAColour", "\x1b[0;", 4},
                                           CutCase{"InsideAMove", "\x1b[2;1H", 4},
                                           CutCase{"InsideAGlyph", "\xe2\x95\x94", 2}),
                         [](const ::testing::TestParamInfo<CutCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace test
