// SPDX-License-Identifier: MIT
// The colour help drawn over the ANSI editor: the caller's bytes, the
// example name's cuts, the redraw after a chat, and the local screen after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app/colour_help.h"
#include "term/status.h"
#include "tests/support/harness.h"

namespace {

using test::At;
using test::Blanks;
using test::ExpectGolden;

const std::string kPauseErased = [] {
  std::string s;
  for (int i = 0; i < 8; ++i) s += "\x08 \x08";
  return s;
}();

// The pause prompt as an ANSI caller sees it when a key ends its first hold.
const std::string kPause = "\x1b[0;1m[\x1b[1;35mP\x1b[0;35mau\x1b[1mS\x1b[0;35me\x1b[1mD\x1b[37m]";

struct ColourHelpRun {
  ColourHelpRun() { h.term.status.StartMs = h.term.clock.MonotonicMs(); }

  void Keys(std::string_view keys) {
    for (char c : keys) {
      h.driver.Receive(std::string(1, c), at_);
      at_ += 100;
    }
  }

  // Shows the help and ends its pause with the given keys.
  std::string Show(std::string_view keys, const std::array<std::string, 8>& lines = {}) {
    Keys(keys);
    EXPECT_EQ(-1, h.Run([&] { app::ShowColourHelp(h.door, lines); }));
    return h.Sent();
  }

  test::DoorHarness h;
  // The first key comes within the pause prompt's first hold, so the prompt
  // is not animated.
  int64_t at_ = 100;
};

class ColourHelpTest : public ::testing::Test, public ColourHelpRun {};

TEST_F(ColourHelpTest, DrawsTheCodesAndTheExampleThenTheLinesAgain) {
  const std::array<std::string, 8> lines = {"Hello there",       "`4red text", "", "", "", "", "",
                                            std::string(60, 'z')};
  ExpectGolden("editor_colour_help.bin", Show("x", lines));
}

struct NameCase {
  const char* name;
  std::string user_name;
  std::string example;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class ExampleNameTest : public ColourHelpTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ExampleNameTest, CutsLongNames) {
  const NameCase& c = GetParam();
  h.ChangeCaller([&](setup::CallerInfo& who) { who.UserName = c.user_name; });
  const std::string sent = Show("x");
  const size_t n = c.example.size();
  // As typed on row 17, rendered on row 18, the cursor brought back into the
  // eight free columns, and row 17 blanked to the end of the example.
  EXPECT_NE(std::string::npos, sent.find("`8Hello, my name is `7" + c.example + "\x1b["));
  EXPECT_NE(std::string::npos, sent.find("Hello, my name is \x1b[0m" + c.example + "\x1b["));
  EXPECT_NE(std::string::npos,
            sent.find("\x1b[8C" + Blanks(16 - n) + "\x1b[" + std::to_string(24 - n) + "D" + kPause))
      << "blanks up to column 64, then back to column " << 40 + n;
  const std::string row17 = At(12, 17) + "\x1b[0m" + Blanks(n + 42);
  ASSERT_GE(sent.size(), row17.size());
  EXPECT_EQ(row17, sent.substr(sent.size() - row17.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExampleNameTest,
    ::testing::Values(
        // 20 characters, the first word 11: only the first word.
        NameCase{"FirstWordOfLongName", "Christopher Robinson", "Christopher"},
        NameCase{"ShortNameWhole", "Jane Doe", "Jane Doe"},
        NameCase{"FifteenWithBlanksWhole", "Ann Mary Smiths", "Ann Mary Smiths"},
        NameCase{"LongWithoutBlankCutToFifteen", "Bartholomewjones", "Bartholomewjone"},
        NameCase{"BlankJustAfterFifteenKeepsFifteen", "Maximilianusaaa Bee", "Maximilianusaaa"},
        NameCase{"BlankAtFifteenCutBeforeIt", "Maximilianusaa Bee", "Maximilianusaa"},
        NameCase{"EmptyName", "", ""}),
    [](const ::testing::TestParamInfo<NameCase>& p) { return std::string(p.param.name); });

// A chat during the pause (key 3) brings back row 18 and the pause prompt,
// nothing above it; what follows the second pause is what followed the first.
TEST(ColourHelpChatTest, ChatDuringThePauseRedrawsOnlyTheExampleAndThePause) {
  ColourHelpRun plain;
  const std::string once = plain.Show("x");
  ColourHelpRun chat;
  const std::string twice = chat.Show("\x03x");

  const auto pause_end = once.find(kPauseErased);
  ASSERT_NE(std::string::npos, pause_end);
  const std::string up_to_pause = once.substr(0, pause_end + kPauseErased.size());
  const std::string after_pause = once.substr(up_to_pause.size());
  // The pause prompt left white, so only the first colour change differs
  // from the first drawing of row 18.
  const std::string redrawn = At(17, 18) +
                              "\x1b[34m\"\x1b[30mHello, my name is \x1b[0mJane Doe\x1b[1;34m\".  "
                              "\x1b[8C" +
                              Blanks(8) + "\x1b[16D" + kPause + kPauseErased;
  EXPECT_EQ(up_to_pause + redrawn + after_pause, twice);
}

TEST_F(ColourHelpTest, RenderedQuotesTakeThePunctuationColour) {
  h.Configure([&](setup::DoorConfig& conf) { conf.ClassColours[3] = 12; });
  h.session.PublishToTerminal();
  const std::string sent = Show("x");
  EXPECT_NE(std::string::npos, sent.find(At(17, 18) + "\x1b[1;31m\"\x1b[30mHello"));
  EXPECT_NE(std::string::npos, sent.find("Jane Doe\x1b[1;31m\".  \x1b[8C"));
}

// Both screens after the help: the eight lines on blue up to column 71, and
// row 17 blank from column 12 to the end of the example.
TEST_F(ColourHelpTest, LeavesTheLinesOnBlueAndRowSeventeenBlank) {
  const std::array<std::string, 8> lines = {"one", "", "three"};
  Show("x", lines);
  const auto& con = h.console;
  for (int k = 1; k <= 8; ++k) {
    const int row = k + 8;
    EXPECT_EQ('0' + k, con.At(9, row).ch) << row;
    EXPECT_EQ(0x0B, con.At(9, row).attr) << row;  // light cyan on black
    std::string field;
    for (int col = 12; col <= 71; ++col) {
      field += static_cast<char>(con.At(col, row).ch);
      EXPECT_EQ(0x1F, con.At(col, row).attr) << col << "," << row;  // white on blue
    }
    std::string expected = lines[static_cast<size_t>(k - 1)];
    expected.resize(60, ' ');
    EXPECT_EQ(expected, field) << row;
  }
  // "Jane Doe": the example on row 17 ran to column 53 + 8.
  EXPECT_EQ(Blanks(50), con.RowText(17).substr(11, 50));
  EXPECT_EQ(0x07, con.At(61, 17).attr);
}

}  // namespace
