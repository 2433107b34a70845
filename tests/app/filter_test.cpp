// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/filter.h"
#include "app/menu.h"
#include "app/sysop_files.h"
#include "tests/support/harness.h"

namespace {

constexpr std::string_view kRandomChars = "!@#$^&*";

class FilterTest : public ::testing::Test {
 protected:
  FilterTest() {
    h.Configure([&](setup::DoorConfig& conf) {
      conf.FilterEnabled = true;
      conf.FilterChar = '*';
    });
  }
  void Words(std::vector<std::string> words) { h.door.Data.FilterWords = std::move(words); }
  std::string Filtered(std::string line) {
    app::FilterLine(h.door, line);
    return line;
  }
  test::DoorHarness h;
};

struct LineCase {
  const char* name;
  std::vector<std::string> words;
  char mask;
  std::string line;
  std::string filtered;
};

TEST_F(FilterTest, FilterLine) {
  const LineCase cases[] = {
      {"both occurrences", {"DARN"}, '*', "darn it, Darn", "**** it, ****"},
      {"inside a longer word", {"DARN"}, '*', "undarned", "un****ed"},
      {"case kept outside", {"DARN"}, '*', "xDaRnY", "x****Y"},
      {"an entry with a blank", {"OH NO"}, '*', "Oh no!", "*****!"},
      {"a blank must match", {"OH NO"}, '*', "ohno oh  no", "ohno oh  no"},
      {"colour code between letters", {"DARN"}, '*', "da`4rn", "da`4rn"},
      {"overlapping occurrences", {"AA"}, '-', "aaa", "--a"},
      {"entries in order", {"AB", "BC"}, '#', "abc", "##c"},
      {"later entry on a masked line", {"BC", "AB"}, '#', "abc", "a##"},
      {"several entries", {"FOO", "BAR"}, '.', "foo bar foobar", "... ... ......"},
      {"no match", {"DARN"}, '*', "hello", "hello"},
      {"empty line", {"DARN"}, '*', "", ""},
      // A mask character that spells the entry again still ends.
      {"mask is a letter of the entry", {"AA"}, 'A', "aaaa aa", "AAAA AA"},
      {"mask in lower case", {"AA"}, 'a', "aAaA", "aaaa"},
      {"entry made of the mask", {"**"}, '*', "** x **", "** x **"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Words(c.words);
    h.Configure([&](setup::DoorConfig& conf) { conf.FilterChar = static_cast<uint8_t>(c.mask); });
    EXPECT_EQ(Filtered(c.line), c.filtered);
  }
}

TEST_F(FilterTest, NothingIsMaskedWhenTheFilterIsOffOrEmpty) {
  Words({"DARN"});
  h.Configure([&](setup::DoorConfig& conf) { conf.FilterEnabled = false; });
  std::string line = "darn";
  app::FilterLine(h.door, line);
  EXPECT_EQ(line, "darn");
  EXPECT_EQ(app::MaskFirstFilteredWord(h.door, line), std::make_pair(0, 0));
  EXPECT_EQ(line, "darn");

  h.Configure([&](setup::DoorConfig& conf) { conf.FilterEnabled = true; });
  Words({});
  app::FilterLine(h.door, line);
  EXPECT_EQ(app::MaskFirstFilteredWord(h.door, line), std::make_pair(0, 0));
  EXPECT_EQ(line, "darn");
}

TEST_F(FilterTest, MaskFirstMasksOneOccurrencePerCallAndSaysWhere) {
  Words({"HECK", "DARN"});
  std::string line = "Darn, heck, darn";
  // The pair is the 1-based start and the length: "heck" begins at index 6, hence 7 and 4. List
  // order outranks position, so the earlier "Darn" waits for the next call.
  EXPECT_EQ(app::MaskFirstFilteredWord(h.door, line), std::make_pair(7, 4));  // entry 1 first
  EXPECT_EQ(line, "Darn, ****, darn");
  EXPECT_EQ(app::MaskFirstFilteredWord(h.door, line), std::make_pair(1, 4));
  EXPECT_EQ(line, "****, ****, darn");
  EXPECT_EQ(app::MaskFirstFilteredWord(h.door, line), std::make_pair(13, 4));
  EXPECT_EQ(line, "****, ****, ****");
  EXPECT_EQ(app::MaskFirstFilteredWord(h.door, line), std::make_pair(0, 0));
}

TEST_F(FilterTest, RandomMaskCharactersComeFromTheSevenAndVaryWithTheSeed) {
  // The second entry is made of mask characters: masking must still end.
  Words({"DARN", "!@"});
  h.Configure([&](setup::DoorConfig& conf) { conf.FilterChar = '@'; });
  std::string masked[2];
  for (uint32_t seed : {1u, 2u}) {
    h.term.random.Seed(seed);
    std::string line;
    for (int i = 0; i < 15; ++i) line += "darn";
    app::FilterLine(h.door, line);
    ASSERT_EQ(line.size(), 60u);
    for (char c : line) EXPECT_NE(kRandomChars.find(c), std::string_view::npos) << c;
    masked[seed - 1] = line;
  }
  EXPECT_NE(masked[0], masked[1]);

  std::string line = "xdarnx";
  h.term.random.Seed(7);
  EXPECT_EQ(app::MaskFirstFilteredWord(h.door, line), std::make_pair(2, 4));
  EXPECT_EQ(line.front(), 'x');
  EXPECT_EQ(line.back(), 'x');
  for (char c : line.substr(1, 4)) EXPECT_NE(kRandomChars.find(c), std::string_view::npos) << c;
}

TEST_F(FilterTest, WordsFromTheFilterFileMaskInAnyCase) {
  // The phrase stands before its own second word. Were "Darn" first, "gOSH dARN!" would keep its
  // "gOSH"; as it is, nine characters, blank included, are masked.
  h.dir.Write("DEZEVOZ.FLT", "; words\r\ngosh darn\r\nDarn\n");
  h.dir.Write("DEZEVOZ.HDR", "");
  h.dir.Write("DEZEVOZ.FTR", "");
  h.Remote(1);
  ASSERT_EQ(h.Run([&] { app::LoadDoorData(h.door); }), -1);
  EXPECT_EQ(Filtered("DARN darn DaRn"), "**** **** ****");
  EXPECT_EQ(Filtered("gOSH dARN!"), "*********!");
}

}  // namespace
