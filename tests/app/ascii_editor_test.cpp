// SPDX-License-Identifier: MIT
// The ASCII line editor driven with the caller's keys over the fake port:
// what the caller is sent, the edited lines and the stored note.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app/ascii_editor.h"
#include "app/menu.h"
#include "app/note.h"
#include "term/status.h"
#include "tests/app/editor_fixture.h"
#include "tests/support/harness.h"

namespace {

using test::At;
using test::Blanks;
using test::CaseName;
using test::Encoded;
using test::ExpectGolden;
using test::Signed;
using test::Times;

constexpr std::string_view kErase = "\x08 \x08";

class AsciiEditorTest : public test::EditorTest {
 protected:
  void SetUp() override {
    h.Remote(1);
    EditorTest::SetUp();
  }

  // What the editor sent before it handed back to the main menu, whose
  // screen starts with a form feed and 18 blanks.
  std::string SentBeforeMainMenu() { return SentBefore("\x0C" + std::string(18, ' ')); }
};

// A whole run: ignored characters at the start, the first letter raised,
// a word carried into line 2, Backspace, Esc and Continue, trailing blanks,
// and an anonymous save.
TEST_F(AsciiEditorTest, WholeRunWrapsContinuesAndSavesAnonymously) {
  h.Configure([&](setup::DoorConfig& conf) { conf.AllowAnonymous = true; });
  Keys(" ,the quick brown fox jumps over the lazy dog while the cat nap");
  Keys("s soundlx\x08y\r");
  Keys("bye\x1b");
  Keys("zc");
  Keys("  \r");
  Keys("\r");
  Keys("Sq\ry");
  RunToEnd([&] { LeaveNote(); });

  ExpectGolden("editor_ascii_run.bin", SentBeforeMainMenu());
  const auto expected = Signed(
      {"The quick brown fox jumps over the lazy dog while the cat", "naps soundly", "bye"}, 1);
  EXPECT_EQ(expected.Lines, h.door.Note.CurrentNote.Lines);
  EXPECT_EQ(Encoded(expected), NoteFile());
  EXPECT_TRUE(h.door.Note.BulletinStale);
  EXPECT_TRUE(h.door.Note.NoteExists);
}

TEST_F(AsciiEditorTest, EnterOnEmptyFirstLineThenSaveIsNothingEntered) {
  Keys("\rSx");
  RunToEnd([&] { LeaveNote(); });
  const std::string sent = SentBeforeMainMenu();
  const std::string tail =
      "1> \r\n"
      "\r\n[C]ontinue, [S]ave, [A]bort -=> S\r\n\r\n"
      "\r\nNothing Entered!  Note Aborted.\r\n"
      "[PauSeD]" +
      Times(kErase, 8);
  ASSERT_GE(sent.size(), tail.size());
  EXPECT_EQ(tail, sent.substr(sent.size() - tail.size()));
  EXPECT_FALSE(h.dir.Exists("DEZEVOZ.DAT"));
  EXPECT_FALSE(h.door.Note.NoteExists);
  EXPECT_FALSE(h.door.Note.BulletinStale);
}

TEST_F(AsciiEditorTest, AbortLeavesTheStoredNoteAndBulletinAlone) {
  const auto stored = Signed({"old note"});
  h.dir.Write("DEZEVOZ.DAT", Encoded(stored));
  h.door.Note.CurrentNote = stored;
  h.door.Note.NoteExists = true;
  Keys(
      "new text\x1b"
      "A");
  RunToEnd([&] { LeaveNote(); });
  EXPECT_EQ(Encoded(stored), NoteFile());
  EXPECT_EQ(stored.Lines, h.door.Note.CurrentNote.Lines);
  EXPECT_FALSE(h.door.Note.BulletinStale);
  EXPECT_EQ(std::string::npos, h.Log().find("User left note"));
}

TEST_F(AsciiEditorTest, DecliningToSaveGoesBackToTheSameLine) {
  Keys("one\r\rSn");
  Keys("two\r\rS\r");
  RunToEnd([&] { LeaveNote(); });
  const std::string sent = SentBeforeMainMenu();
  EXPECT_NE(std::string::npos, sent.find("\r\nSave Note <Y/n>? N\r\n"
                                         "2> two\r\n"
                                         "3> \r\n"));
  EXPECT_EQ(Signed({"One", "two"}).Lines, h.door.Note.CurrentNote.Lines);
}

TEST_F(AsciiEditorTest, LineEightTakesSixtyCharactersAndEnterBringsTheMenu) {
  Keys("1\r2\r3\r4\r5\r6\r7\r");
  Keys(std::string(60, 'h') + "xyz" + "\r");
  Keys("A");
  RunToEnd([&] { LeaveNote(); });
  const std::string sent = SentBeforeMainMenu();
  const std::string tail = "8> " + std::string(60, 'h') +
                           "\r\n"
                           "\r\n[C]ontinue, [S]ave, [A]bort -=> A\r\n\r\n";
  ASSERT_GE(sent.size(), tail.size());
  EXPECT_EQ(tail, sent.substr(sent.size() - tail.size()));
}

// The editor hands back without drawing the menu: from the main menu's Leave
// the caller gets the editor's own bytes, then the whole menu, and no more.
TEST_F(AsciiEditorTest, TheMainLoopDrawsTheMenuAfterTheEditor) {
  const std::string menu = SentBy(1, "", app::ShowMainMenu);
  for (std::string_view keys : {"hi\r\rS\r", "hi\033A", "\rS\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(keys)));
    const std::string editor = SentBy(1, keys, app::AsciiEditNote);
    EXPECT_EQ(std::string::npos, editor.find(menu));
    EXPECT_EQ(editor + menu, SentBy(1, keys, ChooseLeave));
  }
}

// ReadAsciiLine on its own: starting text, keys, and what comes back.
struct LineCase {
  const char* name;
  std::string start;
  bool wrap;
  bool capitalise;
  std::string keys;
  std::string line;   // the line afterwards
  std::string carry;  // what was returned
  std::string sent;   // what the caller saw
  bool esc = false;   // ended by Esc, for the line menu
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadAsciiLineTest : public AsciiEditorTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadAsciiLineTest, EditsTheLine) {
  const LineCase& c = GetParam();
  Keys(c.keys);
  std::string line = c.start;
  app::LineExit exit;
  RunToEnd([&] { exit = app::ReadAsciiLine(h.door, line, 60, c.wrap, c.capitalise); });
  EXPECT_EQ(c.line, line);
  EXPECT_EQ(c.carry, exit.carry);
  EXPECT_EQ(c.esc, exit.esc);
  EXPECT_EQ(c.sent, h.Sent());
}

const std::string k50x = std::string(50, 'x');

INSTANTIATE_TEST_SUITE_P(
    Keys, ReadAsciiLineTest,
    ::testing::Values(
        // Position 1: a blank, a comma and an accented letter do nothing.
        LineCase{"StartCharactersIgnored", "", true, false, " ,\x82\r", "", "", ""},
        LineCase{"StartWithBackquote", "", true, false, "`1\r", "`1", "", "`1"},
        LineCase{"StartWithDigit", "", true, false, "7a\r", "7a", "", "7a"},
        LineCase{"StartWithSlash", "", true, false, "/x\r", "/x", "", "/x"},
        // Once the line holds text anything accepted goes in.
        LineCase{"LaterCharactersAccepted", "a", true, false, " ,\x82\r", "a ,\x82", "", "a ,\x82"},
        LineCase{"ControlCodesAndHighBytesIgnored", "a", true, false, "\x7f\xff\x09\x03\r", "a", "",
                 "a"},
        LineCase{"CapitaliseFirstLetter", "", true, true, "abc\r", "Abc", "", "Abc"},
        LineCase{"OtherLinesKeepCase", "", true, false, "abc\r", "abc", "", "abc"},
        LineCase{"Backspace", "", true, false,
                 "ab\x08\x08\x08"
                 "c\r",
                 "c", "", "ab" + Times(kErase, 2) + "c"},
        LineCase{"TrailingBlanksGoOnEnter", "", true, false, "ab   \r", "ab", "", "ab   "},
        LineCase{"EscEndsForTheMenuAndCarriesNothing", "ab", true, false, "c  \x1b", "abc", "",
                 "abc  ", true},
        // The 61st character carries the last word; the blank before it is
        // erased from view with the word.
        LineCase{"WrapCarriesLastWord", k50x + " abcdefghi", true, false, "j", k50x, "abcdefghij",
                 k50x + " abcdefghi" + Times(kErase, 10)},
        LineCase{"WrapAtHyphenKeepsIt", k50x + "-abcdefghi", true, false, "j", k50x + "-",
                 "abcdefghij", k50x + "-abcdefghi" + Times(kErase, 10)},
        LineCase{"WrapAtFullStop", k50x + ".abcdefghi", true, false, "j", k50x + ".", "abcdefghij",
                 k50x + ".abcdefghi" + Times(kErase, 10)},
        LineCase{"WrapAtSlash", k50x + "/abcdefghi", true, false, "j", k50x + "/", "abcdefghij",
                 k50x + "/abcdefghi" + Times(kErase, 10)},
        // A blank as the 61st character only ends the line.
        LineCase{"BlankAtSixtyOneEndsTheLine", k50x + " abcdefghi", true, false, " ",
                 k50x + " abcdefghi", "", k50x + " abcdefghi"},
        // A run without a break character breaks hard and carries only the
        // typed character; nothing is erased.
        LineCase{"HardBreak", std::string(60, 'a'), true, false, "b", std::string(60, 'a'), "b",
                 std::string(60, 'a')},
        // Line 8 does not wrap: characters past 60 are ignored.
        LineCase{"NoWrapStopsAtSixty", std::string(60, 'a'), false, false, "bc\r",
                 std::string(60, 'a'), "", std::string(60, 'a')}),
    CaseName<LineCase>);

TEST_F(AsciiEditorTest, FilterMasksTheLineWhenItEnds) {
  h.Configure([&](setup::DoorConfig& conf) {
    conf.FilterEnabled = true;
    conf.FilterChar = '*';
  });
  h.door.Data.FilterWords = {"DARN"};
  Keys("oh darn it\r");
  std::string line;
  RunToEnd([&] { app::ReadAsciiLine(h.door, line, 60, true, false); });
  EXPECT_EQ("oh **** it", line);
  EXPECT_EQ("oh darn it", h.Sent());  // typed text is echoed as typed
}

TEST_F(AsciiEditorTest, LineMenuTakesLettersAndEscAsContinue) {
  struct Case {
    std::string keys;
    int result;
    char letter;
  };
  for (const Case& c :
       {Case{"xs", 0, 'S'}, Case{"\x1b", 1, 'C'}, Case{"c", 1, 'C'}, Case{"\rA", 2, 'A'}}) {
    Keys(c.keys);
    int result = -1;
    RunToEnd([&] { result = app::AsciiLineMenu(h.door); });
    EXPECT_EQ(c.result, result) << c.keys;
    EXPECT_EQ(std::string("\r\n[C]ontinue, [S]ave, [A]bort -=> ") + c.letter + "\r\n\r\n", h.Sent())
        << c.keys;
  }
}

struct SaveCase {
  const char* name;
  bool allow_anonymous;
  std::string keys;
  bool stored;
  uint8_t anonymous;
  std::string sent;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class AsciiSaveDialogTest : public AsciiEditorTest,
                            public ::testing::WithParamInterface<SaveCase> {};

TEST_P(AsciiSaveDialogTest, AnswersAndDefaults) {
  const SaveCase& c = GetParam();
  h.Configure([&](setup::DoorConfig& conf) { conf.AllowAnonymous = c.allow_anonymous; });
  Keys(c.keys);
  app::NoteRecord edit;
  edit.Lines[0] = "Hello";
  edit.Anonymous = 7;  // whatever was there, a save decides afresh
  bool stored = false;
  RunToEnd([&] { stored = app::AsciiSaveDialog(h.door, edit); });
  EXPECT_EQ(c.stored, stored);
  EXPECT_EQ(c.sent, h.Sent());
  EXPECT_EQ(c.stored, h.dir.Exists("DEZEVOZ.DAT"));
  if (c.stored) {
    EXPECT_EQ(Encoded(Signed({"Hello"}, c.anonymous)), NoteFile());
    EXPECT_TRUE(h.door.Note.BulletinStale);
  }
}

const std::string kSave = "\r\nSave Note <Y/n>? ";
const std::string kAnon = "\r\nSave Note Anonymously <y/N>? ";

INSTANTIATE_TEST_SUITE_P(
    Answers, AsciiSaveDialogTest,
    ::testing::Values(
        SaveCase{"EnterSaves", false, "\r", true, 0, kSave + "Y\r\n"},
        SaveCase{"LowerCaseYes", false, "xy", true, 0, kSave + "Y\r\n"},
        SaveCase{"NoGoesBack", false, "n", false, 0, kSave + "N\r\n"},
        SaveCase{"EscIsNo", false, "\x1b", false, 0, kSave + "N\r\n"},
        SaveCase{"EnterInAnonymousIsNo", true, "\r\r", true, 0, kSave + "Y\r\n" + kAnon + "N\r\n"},
        SaveCase{"EscInAnonymousIsNo", true, "Y\x1b", true, 0, kSave + "Y\r\n" + kAnon + "N\r\n"},
        SaveCase{"AnonymousYes", true, "\rzy", true, 1, kSave + "Y\r\n" + kAnon + "Y\r\n"},
        SaveCase{"NoSkipsAnonymousQuestion", true, "N", false, 0, kSave + "N\r\n"}),
    CaseName<SaveCase>);

}  // namespace
