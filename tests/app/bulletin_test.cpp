// SPDX-License-Identifier: MIT
// The bulletin files, byte for byte.
//
// The golden files under tests/data/golden/bulletin_*.{ans,asc} come from
// bulletin_golden.py beside them: a second rendering of the bulletin rules in
// Python, written on its own rather than by reading the C++ generator, so the
// two have to agree independently. On top of that, these were read through
// byte by byte against the rules: long_name_centred.ans (the header copied
// unchanged with no short-note line break since line 8 is filled, every class
// colour sequence of the credit and the heading, ESC [9C for the 30-character
// name, ESC [0;37m for name colour 7, ESC [1;31m ESC [B for note colour 12,
// the indents 38, 36, 30, 27 and 42 and the code conversions of each line),
// long_name_centred.asc (8 blanks before "On ", the same indents as blanks),
// anonymous_short_centred.{ans,asc} (the extra line break, ESC [16C, 15
// blanks before "On ", the repeated and ineffective codes) and class_zero.ans
// (no sequence in any class-coloured text, ESC [0;30m for note colour 0).
// Should a rule change, change the script, regenerate, and read the diff.
#include "app/bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/note.h"
#include "platform/cp437.h"
#include "tests/support/harness.h"

namespace {

using namespace platform::literals;
using app::NoteRecord;
using setup::DoorConfig;

int32_t Day(uint16_t year, uint16_t month, uint16_t day) {
  return app::DateToDayNumber(year, month, day);
}

std::string Cp(std::string_view cp437) {
  return std::string(cp437);
}

DoorConfig Config(bool centre, std::array<uint8_t, 5> classes = {15, 7, 14, 9, 11},
                  uint8_t name = 15, uint8_t text = 7) {
  DoorConfig c;
  c.CentreBulletin = centre;
  c.ClassColours = classes;
  c.NameColour = name;
  c.NoteTextColour = text;
  return c;
}

const std::string kHeader =
    Cp("\x1b[0;1;34m▄▄▄▄▄▄▄▄\x1b[0m\r\n\x1b[1;36m ≡ The Board's Own Header ≡\x1b[0m\r\n"_cp);
const std::string kFooter = Cp("\x1b[1;30m▀▀▀▀▀▀▀▀\x1b[0m Footer ░▒▓"_cp);

struct GoldenCase {
  std::string name;
  NoteRecord note;
  DoorConfig config;
  std::string header;
  std::string footer;
};

// Must match CASES in bulletin_golden.py.
std::vector<GoldenCase> GoldenCases() {
  return {
      {"signed_full",
       {"Jane Doe",
        0,
        Day(1996, 3, 5),
        {"Hello there, next caller!", "`CRed `2green `9blue `Eyellow `Fwhite",
         "Digits 0123456789 and punctuation: !?#{}~", "`1`2`3`4`5`6`7`8 every low code",
         "`a`b`c`d`e`f lower-case codes, `A`B`C`D`E`F upper",
         Cp("Accents: café ñ ü, capitals Ç Ä Ü count as other"_cp), "Line seven `7back to grey",
         "Line eight ends in a lone backquote`"}},
       Config(false),
       kHeader,
       kFooter},
      {"anonymous_short_centred",
       {"Jane Doe",
        1,
        Day(1996, 2, 29),
        {"Short note", "`BSecond `Bline, `brepeated`G code`0 gone", "", "", "", "", "", ""}},
       Config(true),
       "HEADER\r\n",
       "FOOTER"},
      {"long_name_centred",
       {"Bartholomew Maximilian Fiddles",
        0,
        Day(2000, 1, 1),
        {"`Cred`2", "`Cabcdefgh", "", "after an empty line", "`0zero `Ggee `g `` double backquote",
         "````", "", "last line, all sixty characters of it, to fill the width...."}},
       Config(true, {15, 7, 14, 9, 11}, 7, 12),
       kHeader,
       ""},
      {"class_zero",
       {"Jane Doe",
        1,
        Day(1999, 12, 31),
        {"One", "Two", "Three", "Four", "Five", "Six", "`4Seven in red", ""}},
       Config(false, {0, 0, 0, 0, 0}, 15, 0),
       "",
       kFooter},
      {"signed_short_one_colour",
       {"Al", 0, Day(1980, 1, 1), {"Hi!", "", "", "", "", "line six", "", ""}},
       Config(false, {3, 3, 3, 3, 3}, 8, 15),
       kHeader,
       kFooter},
  };
}

class GoldenBulletinTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenBulletinTest, AnsiFileMatches) {
  const GoldenCase& c = GetParam();
  const std::string expected = test::TestData("golden/bulletin_" + c.name + ".ans");
  ASSERT_FALSE(expected.empty()) << "missing golden file for " << c.name;
  EXPECT_EQ(app::BuildAnsiBulletin(c.note, c.header, c.footer, c.config), expected);
}

TEST_P(GoldenBulletinTest, AsciiFileMatches) {
  const GoldenCase& c = GetParam();
  const std::string expected = test::TestData("golden/bulletin_" + c.name + ".asc");
  ASSERT_FALSE(expected.empty()) << "missing golden file for " << c.name;
  EXPECT_EQ(app::BuildAsciiBulletin(c.note, c.config), expected);
}

INSTANTIATE_TEST_SUITE_P(Notes, GoldenBulletinTest, testing::ValuesIn(GoldenCases()),
                         [](const auto& param_info) { return param_info.param.name; });

// --- the rules one by one ---------------------------------------------------

TEST(ColourCodesTest, ConversionAndRemoval) {
  struct Case {
    std::string line, ansi, plain;
  };
  const Case cases[] = {
      {"`Cred`2", "\x1b[1;31mred\x1b[0;32m", "red"},
      {"`0a`Gb`gc", "abc", "abc"},       // no colour for "0" or "G"
      {"`2x`2y", "\x1b[0;32mxy", "xy"},  // a repeated code adds nothing
      {"`ex`Ey", "\x1b[1;33mxy", "xy"},  // lower case works like upper
      {"abc`", "abc", "abc"},            // a final lone backquote goes
      {"`7grey`8dark", "\x1b[0mgrey\x1b[1;30mdark", "greydark"},
      {"`1`3`5", "\x1b[0;34m\x1b[0;36m\x1b[0;35m", ""},
      {"a``b", "ab", "ab"},  // a backquote as the code character
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::ConvertColourCodes(c.line), c.ansi) << c.line;
    EXPECT_EQ(app::RemoveColourCodes(c.line), c.plain) << c.line;
  }
}

TEST(ColourCodesTest, CentringCountsEveryBackquoteAsTwoHidden) {
  EXPECT_EQ(app::CentreIndent("`Cabcdefgh"), 36);
  EXPECT_EQ(app::CentreIndent("abcdefghij"), 35);
  EXPECT_EQ(app::CentreIndent("abc`"), 39);  // (80 - (4 - 2)) div 2
  EXPECT_EQ(app::CentreIndent(""), 40);
}

TEST(ClassColouringTest, SequencePerClassChangeStartingFromBlack) {
  const std::array<uint8_t, 5> colours = {15, 7, 14, 9, 11};
  EXPECT_EQ(app::ClassColoured("Ab 1.", colours), "\x1b[1;37mA\x1b[0mb \x1b[1;33m1\x1b[1;34m.");
  // A class of colour 0 costs nothing until another colour was used.
  EXPECT_EQ(app::ClassColoured("aB a", {0, 2, 0, 0, 0}), "\x1b[0;32ma\x1b[0;30mB \x1b[0;32ma");
  EXPECT_EQ(app::ClassColoured("Any Text, 42!", {0, 0, 0, 0, 0}), "Any Text, 42!");
}

NoteRecord TwoLineNote() {
  NoteRecord n;
  n.AuthorName = "Jane Doe";
  n.WrittenDay = Day(1996, 3, 5);
  n.Lines[0] = "one";
  n.Lines[1] = "two";
  return n;
}

TEST(AnsiBulletinTest, ShortNoteSitsOneRowLower) {
  NoteRecord n = TwoLineNote();
  EXPECT_EQ(app::BuildAnsiBulletin(n, "HDR", "", Config(false)).substr(0, 13),
            "\x1b[0m\x1b[2J\r\nHDR");
  n.Lines[7] = "eight";
  EXPECT_EQ(app::BuildAnsiBulletin(n, "HDR", "", Config(false)).substr(0, 11),
            "\x1b[0m\x1b[2JHDR");
  n.Lines[7].clear();
  n.Lines[6] = "seven";
  EXPECT_EQ(app::BuildAnsiBulletin(n, "HDR", "", Config(false)).substr(0, 11),
            "\x1b[0m\x1b[2JHDR");
}

TEST(AnsiBulletinTest, HeaderAndFooterBytesAreCopiedUnchanged) {
  const std::string header("\x1b[1;5;31m\0\x1a\x01\xff\r\n", 15);
  const std::string footer("\x01\0\x1b", 3);
  const std::string ansi = app::BuildAnsiBulletin(TwoLineNote(), header, footer, Config(false));
  // "\e[0m\e[2J" and the short note's line break come first.
  EXPECT_EQ(ansi.substr(10, header.size() + 8), header + "\x1b[B\x1b[19C");
  EXPECT_NE(ansi.find("\r\n" + footer + "\r\n\x1b[23C"), std::string::npos);
}

TEST(BulletinsTest, EmptyMiddleLineLeavesNoEmptyLine) {
  NoteRecord n = TwoLineNote();
  n.Lines[1].clear();
  n.Lines[3] = "four";
  const std::string ascii = app::BuildAsciiBulletin(n, Config(false));
  EXPECT_NE(ascii.find("   one\r\n   four\r\n\r\n "), std::string::npos);
  const std::string ansi = app::BuildAnsiBulletin(n, "", "", Config(false));
  EXPECT_NE(ansi.find("          one\r\n          four\r\n\r\n"), std::string::npos);
}

TEST(BulletinsTest, CentredLineIndentInBothFiles) {
  NoteRecord n = TwoLineNote();
  n.Lines[0] = "`Cabcdefgh";
  const std::string ascii = app::BuildAsciiBulletin(n, Config(true));
  EXPECT_NE(ascii.find("\r\n" + std::string(36, ' ') + "abcdefgh\r\n"), std::string::npos);
  const std::string ansi = app::BuildAnsiBulletin(n, "", "", Config(true));
  EXPECT_NE(ansi.find("\r\n\x1b[36C\x1b[1;31mabcdefgh\r\n"), std::string::npos);
}

TEST(BulletinsTest, HeadingPositionsForLongestName) {
  NoteRecord n = TwoLineNote();
  n.AuthorName = std::string(30, 'x');
  EXPECT_NE(app::BuildAsciiBulletin(n, Config(true)).find("\r\n\r\n        On 05-Mar-96, xxx"),
            std::string::npos);
  EXPECT_NE(app::BuildAnsiBulletin(n, "", "", Config(true)).find("\r\n\r\n\x1b[9C"),
            std::string::npos);
  // Not centred, the plain file indents by two; the ANSI heading is centred
  // either way.
  EXPECT_NE(app::BuildAsciiBulletin(n, Config(false)).find("\r\n\r\n  On 05-Mar-96, xxx"),
            std::string::npos);
  EXPECT_NE(app::BuildAnsiBulletin(n, "", "", Config(false)).find("\r\n\r\n\x1b[9C"),
            std::string::npos);
}

// --- writing the files ------------------------------------------------------

// The log message as written, its continuation lines joined again.
std::string LoggedMessages(const std::string& log) {
  std::string joined;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    pos = end + 2;
    if (line.size() <= 18) {
      joined += "\n";
      continue;
    }
    if (line.compare(0, 18, std::string(18, ' ')) != 0) joined += "\n";
    joined += line.substr(18);
  }
  return joined + "\n";
}

class WriteBulletinsTest : public testing::Test {
 protected:
  test::DoorHarness h;
  NoteRecord note = TwoLineNote();
  std::string base() const { return h.session.Config().BulletinBaseName; }
  bool Write() { return app::WriteBulletinFiles(h.session, note, "HDR", "FTR"); }
  // The names in the directory as it spells them (a file system that ignores
  // case would find "NOTE.ANS" for "note.ans").
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(h.dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(h.dir.path()))
      if (e.path().extension() == ".tmp") names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(WriteBulletinsTest, WritesBothFilesAndLogsNothing) {
  h.dir.Write("NOTE.ANS", "old ansi");
  h.dir.Write("NOTE.ASC", "old ascii");
  ASSERT_TRUE(Write());
  EXPECT_EQ(h.dir.Read("NOTE.ANS"), app::BuildAnsiBulletin(note, "HDR", "FTR", h.session.Config()));
  EXPECT_EQ(h.dir.Read("NOTE.ASC"), app::BuildAsciiBulletin(note, h.session.Config()));
  EXPECT_FALSE(h.dir.Exists("LOG.TXT"));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(WriteBulletinsTest, ReplacesTheFileWhoseNameDiffersOnlyInCase) {
  h.dir.Write("note.ans", "old ansi");
  ASSERT_TRUE(Write());
  EXPECT_EQ(h.dir.Read("note.ans"), app::BuildAnsiBulletin(note, "HDR", "FTR", h.session.Config()));
  EXPECT_EQ(Names(), (std::vector<std::string>{"NOTE.ASC", "note.ans"}));
}

TEST_F(WriteBulletinsTest, MissingDirectoryLogsTheAnsFileAndStops) {
  h.Configure([&](setup::DoorConfig& conf) { conf.BulletinBaseName = h.dir.File("nowhere/NOTE"); });
  EXPECT_FALSE(Write());
  EXPECT_NE(LoggedMessages(h.Log()).find("Unable to create " + base() + ".ANS!\n"),
            std::string::npos)
      << h.Log();
  EXPECT_EQ(h.Log().find(".ASC!"), std::string::npos);
}

TEST_F(WriteBulletinsTest, UnwritableAscLogsItAndKeepsTheOldAsc) {
  // A directory where the .ASC should be cannot be replaced by a file.
  std::filesystem::create_directories(h.dir.File("NOTE.ASC/inside"));
  h.dir.Write("NOTE.ANS", "old ansi");
  EXPECT_FALSE(Write());
  EXPECT_NE(LoggedMessages(h.Log()).find("Unable to create " + base() + ".ASC!\n"),
            std::string::npos)
      << h.Log();
  EXPECT_EQ(h.Log().find(".ANS!"), std::string::npos);
  // The .ANS is already the new one, whole; nothing half-written is left.
  EXPECT_EQ(h.dir.Read("NOTE.ANS"), app::BuildAnsiBulletin(note, "HDR", "FTR", h.session.Config()));
  EXPECT_TRUE(std::filesystem::is_directory(h.dir.File("NOTE.ASC")));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(WriteBulletinsTest, UnwritableAnsLeavesBothFilesAsTheyWere) {
  std::filesystem::create_directories(h.dir.File("NOTE.ANS/inside"));
  h.dir.Write("NOTE.ASC", "old ascii");
  EXPECT_FALSE(Write());
  EXPECT_NE(LoggedMessages(h.Log()).find("Unable to create " + base() + ".ANS!\n"),
            std::string::npos);
  EXPECT_EQ(h.dir.Read("NOTE.ASC"), "old ascii");
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
