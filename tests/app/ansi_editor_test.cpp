// SPDX-License-Identifier: MIT
// The ANSI full-screen editor and its save dialog driven with the caller's
// keys over the fake port: the caller's bytes, the fields and the stored note.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/ansi_editor.h"
#include "app/menu.h"
#include "app/note.h"
#include "app/save_dialog.h"
#include "platform/cp437.h"
#include "term/status.h"
#include "tests/app/editor_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/vt_screen.h"

namespace {

using test::At;
using test::Blanks;
using test::CaseName;
using test::Encoded;
using test::ExpectGolden;
using test::Signed;
using test::Times;

using namespace platform::literals;

std::string S(std::string_view cp437) {
  return std::string(cp437);
}

// "Press [ESC] For Menu." class-coloured from white on blue (the field's
// colours) with the default class colours.
const std::string kHintFromField =
    "\x1b[40mP\x1b[0mress \x1b[1;34m[\x1b[37mESC\x1b[34m] \x1b[37mF\x1b[0mor "
    "\x1b[1;37mM\x1b[0menu\x1b[1;34m.";
// SetColours(15, 1) from 7 on 0, and from light blue on black.
const std::string kFieldColoursFromGrey = "\x1b[1;37;44m";
const std::string kFieldColoursFromBlue = "\x1b[37;44m";

const std::string kMenuBar =
    S("\x1b[18;17H\x1b[0;35m[\x1b[0m··\x1b[1mSave\x1b[0m··\x1b[35m]  "
      "[\x1b[0m··\x1b[1mCont\x1b[0m··\x1b[35m]  "
      "[\x1b[0m··\x1b[1mHelp\x1b[0m··\x1b[35m]  "
      "[\x1b[0m··\x1b[1mAbort\x1b[0m··\x1b[35m]"_cp);
const std::string kItemLit[] = {
    S("\x1b[18;18H\x1b[0;43m··\x1b[1mSave\x1b[0;43m··"_cp),
    S("\x1b[18;30H\x1b[0;43m··\x1b[1mCont\x1b[0;43m··"_cp),
    S("\x1b[18;42H\x1b[0;43m··\x1b[1mHelp\x1b[0;43m··"_cp),
    S("\x1b[18;54H\x1b[0;43m··\x1b[1mAbort\x1b[0;43m··"_cp),
};
const std::string kItemPlain[] = {
    S("\x1b[18;18H\x1b[0m··\x1b[1mSave\x1b[0m··"_cp),
    S("\x1b[18;30H\x1b[0m··\x1b[1mCont\x1b[0m··"_cp),
    S("\x1b[18;42H\x1b[0m··\x1b[1mHelp\x1b[0m··"_cp),
    S("\x1b[18;54H\x1b[0m··\x1b[1mAbort\x1b[0m··"_cp),
};

const std::string kBrackets = "\x1b[18;32H\x1b[0;35m[\x1b[5C]  [\x1b[5C]";
const std::string kYes =
    S("\x1b[18;33H\x1b[0;43m·\x1b[1mYes\x1b[0;43m·\x1b[4C\x1b[0m·\x1b[1mNo\x1b[0m··\x1b[9D"_cp);
const std::string kNo =
    S("\x1b[18;33H\x1b[0m·\x1b[1mYes\x1b[0m·\x1b[4C\x1b[0;43m·\x1b[1mNo\x1b[0;43m··"_cp);

const std::string kClearEditorArea = "\x1b[9;9H\x1b[0m" + Blanks(63) + "\x1b[10;9H" + Blanks(63) +
                                     "\x1b[11;9H" + Blanks(63) + "\x1b[12;9H" + Blanks(63) +
                                     "\x1b[13;9H" + Blanks(63) + "\x1b[14;9H" + Blanks(63) +
                                     "\x1b[15;9H" + Blanks(63) + "\x1b[16;9H" + Blanks(63);

class AnsiEditorTest : public test::EditorTest {
 protected:
  // What the editor sent before the main menu block came back.
  std::string SentBeforeMainMenu() { return SentBefore("\x1b[12;26H\x1b[0;35m["); }

  void FilterOn(std::vector<std::string> words) {
    h.Configure([&](setup::DoorConfig& conf) {
      conf.FilterEnabled = true;
      conf.FilterChar = '*';
    });
    h.door.Data.FilterWords = std::move(words);
  }
};

TEST_F(AnsiEditorTest, WholeRunWrapsContinuesAndSaves) {
  Keys("roses are red, violets are blue, and this line wraps right he");
  Keys("re\r");
  Keys("\x1b");  // line 3: the menu
  Keys("\x1b");  // and straight back
  Keys("the end\r\r");
  Keys("\x04\x13\r");  // Cont, back to Save, take it
  Keys("\r");          // "Save Note?" Yes
  RunToEnd([&] { LeaveNote(); });

  ExpectGolden("editor_ansi_run.bin", SentBeforeMainMenu());
  const auto expected =
      Signed({"Roses are red, violets are blue, and this line wraps right", "here", "the end"});
  EXPECT_EQ(expected.Lines, h.door.Note.CurrentNote.Lines);
  EXPECT_EQ(Encoded(expected), h.dir.Read("DEZEVOZ.DAT"));
  EXPECT_TRUE(h.door.Note.BulletinStale);
  // Both screens: the fields are gone from the local screen too.
  EXPECT_EQ(Blanks(63), h.console.RowText(9).substr(8, 63));
  EXPECT_EQ(0x07, h.console.At(12, 9).attr);
}

TEST_F(AnsiEditorTest, TemplatesAndHintOpenTheEditor) {
  Keys(
      "\x1b"
      "a");
  RunToEnd([&] { LeaveNote(); });
  std::string templates = "\x1b[9;9H\x1b[1;36m1\x1b[34m> \x1b[37;44m" + Blanks(60);
  for (int k = 2; k <= 8; ++k)
    templates += "\x1b[" + std::to_string(k + 8) + ";9H\x1b[36;40m" + std::to_string(k) +
                 "\x1b[34m> \x1b[37;44m" + Blanks(60);
  const std::string sent = SentBeforeMainMenu();
  const std::string clear_menu = "\x1b[12;26H\x1b[0m" + Blanks(29) + "\x1b[13;26H" + Blanks(29) +
                                 "\x1b[14;26H" + Blanks(29) + "\x1b[15;26H" + Blanks(29);
  const std::string opening =
      clear_menu + templates + At(30, 18) + kHintFromField + At(9, 9) + "\x1b[0;1;33m1" + At(12, 9);
  EXPECT_EQ(opening, sent.substr(0, opening.size()));
  // Abort: the fields and row 18 are cleared before the main menu.
  const std::string closing = kClearEditorArea + "\x1b[18;17H\x1b[0m" + Blanks(47);
  ASSERT_GE(sent.size(), closing.size());
  EXPECT_EQ(closing, sent.substr(sent.size() - closing.size()));
}

// The editor works where the menu block stood and hands back without the
// menu: from the main menu's Leave the caller gets the block cleared, the
// editor's own bytes, then the menu block again, and no more.
TEST_F(AnsiEditorTest, TheMainLoopClearsAndDrawsTheMenuAroundTheEditor) {
  const std::string menu = SentBy(3, "", app::ShowMainMenu);
  const std::string clear_menu = SentBy(3, "", app::ClearMenuArea);
  for (std::string_view keys : {"hi\r\rs\r", "hi\033a", "\rsx"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(keys)));
    const std::string editor = SentBy(3, keys, app::AnsiEditNote);
    EXPECT_EQ(std::string::npos, editor.find("\x1b[12;26H"));
    EXPECT_EQ(clear_menu + editor + menu, SentBy(3, keys, ChooseLeave));
  }
}

TEST_F(AnsiEditorTest, ClearEditorAreaBlanksTheEightRows) {
  app::ClearEditorArea(h.door);
  EXPECT_EQ(kClearEditorArea, h.Sent());
}

TEST_F(AnsiEditorTest, AbortLeavesTheStoredNoteAndBulletinAlone) {
  const auto stored = Signed({"old note"});
  h.dir.Write("DEZEVOZ.DAT", Encoded(stored));
  h.door.Note.CurrentNote = stored;
  h.door.Note.NoteExists = true;
  Keys("new text\r");
  Keys("\r");      // empty line 2: the menu
  Keys("\x13\r");  // Left wraps to Abort
  RunToEnd([&] { LeaveNote(); });
  EXPECT_EQ(Encoded(stored), h.dir.Read("DEZEVOZ.DAT"));
  EXPECT_EQ(stored.Lines, h.door.Note.CurrentNote.Lines);
  EXPECT_FALSE(h.door.Note.BulletinStale);
  EXPECT_EQ(std::string::npos, h.Log().find("User left note"));
}

TEST_F(AnsiEditorTest, EscInTheMenuGoesBackToTheFieldAtTheEndOfItsText) {
  Keys("abc\x1b");
  Keys("\x1b");
  Keys("d\r\rs\r");
  RunToEnd([&] { LeaveNote(); });
  const std::string sent = SentBeforeMainMenu();
  const std::string back = "\x1b[18;17H\x1b[0m" + Blanks(13);
  const auto hint = sent.find(back);
  ASSERT_NE(std::string::npos, hint);
  // The hint comes back on row 18, then line 1 is edited again with the
  // cursor after its text.
  const std::string after = sent.substr(hint + back.size());
  EXPECT_EQ(0u, after.find(std::string("\x1b[1;37mP\x1b[0mress")));
  EXPECT_NE(std::string::npos, after.find(Blanks(13) + At(9, 9) + "\x1b[0;1;33m1" + At(12, 9)));
  EXPECT_NE(std::string::npos, after.find("Abc" + At(15, 9) + "d" + At(16, 9)));
  EXPECT_EQ(Signed({"Abcd"}).Lines, h.door.Note.CurrentNote.Lines);
}

// Help covers the fields and row 17; the editor then puts the hint back on
// row 18 and goes on with the same line.
TEST_F(AnsiEditorTest, HelpThenBackToTheSameLine) {
  Keys(
      "abc\x1b"
      "h");
  Keys("x");  // ends the help's pause
  Keys("d\r\rs\r");
  RunToEnd([&] { LeaveNote(); });
  const std::string sent = SentBeforeMainMenu();
  EXPECT_NE(std::string::npos, sent.find("1\x1b[34m> \x1b[0;1;44mAbc" + Blanks(57)));
  EXPECT_NE(std::string::npos,
            sent.find("8\x1b[34m> \x1b[0;1;44m" + Blanks(60) + At(12, 17) + "\x1b[0m" + Blanks(50) +
                      "\x1b[18;17H\x1b[0m" + Blanks(13)));
  EXPECT_NE(std::string::npos, sent.find("Abc" + At(15, 9) + "d" + At(16, 9)));
  EXPECT_EQ(Signed({"Abcd"}).Lines, h.door.Note.CurrentNote.Lines);
}

TEST_F(AnsiEditorTest, EnterOnLineEightOpensTheMenu) {
  Keys("1\r2\r3\r4\r5\r6\r7\r");
  Keys("eight" + std::string(60, 'x') + "\r");
  Keys("A");
  RunToEnd([&] { LeaveNote(); });
  const std::string sent = SentBeforeMainMenu();
  EXPECT_NE(std::string::npos,
            sent.find(At(12, 16) + At(9, 16) + "\x1b[0;1;36m8" + kMenuBar + kItemLit[0]));
}

// Cont: a digit above the current line keeps it; an earlier digit goes back
// to that line with the cursor at the end of its text.
TEST_F(AnsiEditorTest, ContGoesBackOnlyToEarlierLines) {
  Keys("one\rtwo\r\r");
  Keys("c95");  // 9 is not a line; 5 is after line 3
  Keys("x\r\r");
  Keys(
      "c\x03"
      "1");
  Keys("!\r\r\r\r");
  Keys("s\r");
  RunToEnd([&] { LeaveNote(); });
  const std::string sent = SentBeforeMainMenu();
  EXPECT_NE(std::string::npos, sent.find("\x1b[11;9f\x1b[0;1;33m3"));
  // Key 3 puts the question back, from the colours the question left.
  EXPECT_NE(std::string::npos,
            sent.find("]      \x1b[8D" + At(24, 18) +
                      "\x1b[37mC\x1b[0montinue \x1b[1;37mE\x1b[0mditing \x1b[1;37mA\x1b[0mt "
                      "\x1b[1;37mW\x1b[0mhat \x1b[1;37mL\x1b[0mine\x1b[1;34m? "
                      "[\x1b[33m4\x1b[34m]\x1b[2D"));
  EXPECT_NE(std::string::npos, sent.find("One" + At(15, 9) + "!"));
  EXPECT_EQ(Signed({"One!", "two", "x"}).Lines, h.door.Note.CurrentNote.Lines);
}

// A word carried into a line that already holds text goes in front of it,
// and editing goes on right after the carried word.
TEST_F(AnsiEditorTest, CarryGoesInFrontOfTheNextLinesText) {
  Keys("one two\rsecond\r\r");
  Keys("c1");
  Keys(" " + std::string(52, 'x') + "y");
  Keys("\r\rs\r");
  RunToEnd([&] { LeaveNote(); });
  const std::string carry = std::string(52, 'x') + "y";
  const std::string sent = SentBeforeMainMenu();
  EXPECT_NE(std::string::npos, sent.find(carry + "second" + At(65, 10)));
  EXPECT_EQ(Signed({"One two", carry + "second"}).Lines, h.door.Note.CurrentNote.Lines);
}

// A save declined with line 1 empty ends the editor; a save declined with
// text goes back to editing.
TEST_F(AnsiEditorTest, EscInSaveNoteGoesBackToEditing) {
  Keys("hi\x1bs\x1b");
  Keys(
      "\x1b"
      "a");
  RunToEnd([&] { LeaveNote(); });
  EXPECT_FALSE(h.dir.Exists("DEZEVOZ.DAT"));
  const std::string sent = SentBeforeMainMenu();
  const std::string erased = "\x1b[17;29H\x1b[0m" + Blanks(22) + "\x1b[18;32H" + Blanks(16) +
                             "\x1b[18;17H\x1b[0m" + Blanks(13);
  EXPECT_NE(std::string::npos, sent.find(erased));
}

TEST_F(AnsiEditorTest, SavingNothingShowsTheMessageAndEnds) {
  Keys("\rs");
  Keys("x");  // ends the pause
  RunToEnd([&] { LeaveNote(); });
  EXPECT_FALSE(h.dir.Exists("DEZEVOZ.DAT"));
  EXPECT_FALSE(h.door.Note.NoteExists);
  const std::string sent = SentBeforeMainMenu();
  const std::string nothing =
      "\x1b[18;17H\x1b[0m" + Blanks(47) + At(25, 17) +
      "\x1b[1;37mN\x1b[0mothing \x1b[1;37mE\x1b[0mntered\x1b[1;34m!  \x1b[37mN\x1b[0mote "
      "\x1b[1;37mA\x1b[0mborted\x1b[1;34m." +
      "\x1b[18;17H" + Blanks(47) + "\x1b[28D" +
      "\x1b[0;1m[\x1b[1;35mP\x1b[0;35mau\x1b[1mS\x1b[0;35me\x1b[1mD\x1b[37m]" +
      Times("\x08 \x08", 8) + "\x1b[17;25H\x1b[0m" + Blanks(31) + kClearEditorArea;
  ASSERT_GE(sent.size(), nothing.size());
  EXPECT_EQ(nothing, sent.substr(sent.size() - nothing.size()));
}

// EditField on its own: starting text and cursor, keys, and what comes back.
struct FieldCase {
  const char* name;
  std::string start;
  int row;  // 9 for line 1 (wraps, capitalises), 10 for line 2, 16 for line 8
  int cursor;
  std::string keys;
  std::string text;
  std::string carry;
  std::string sent;  // after the field is drawn and the cursor placed
  bool esc = false;  // ended by Esc, for the editor's menu
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class EditFieldTest : public AnsiEditorTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(EditFieldTest, EditsTheField) {
  const FieldCase& c = GetParam();
  Keys(c.keys);
  std::string text = c.start;
  app::LineExit exit;
  RunToEnd([&] {
    exit = app::EditField(h.door, text,
                          {.width = 60,
                           .column = 12,
                           .row = c.row,
                           .wrap = c.row != 16,
                           .capitalise = c.row == 9,
                           .start_cursor = c.cursor});
  });
  EXPECT_EQ(c.text, text);
  EXPECT_EQ(c.carry, exit.carry);
  EXPECT_EQ(c.esc, exit.esc);
  // The field is drawn first: its text in white on blue, then the cursor.
  const std::string sent = h.Sent();
  const std::string drawn = At(12, c.row) + kFieldColoursFromGrey + c.start;
  ASSERT_EQ(drawn, sent.substr(0, drawn.size()));
  const std::string rest = sent.substr(drawn.size());
  EXPECT_EQ(c.sent, rest.substr(rest.find('f') + 1));
}

const std::string kX50 = std::string(50, 'x');
const std::string kDigits60 = Times("0123456789", 6);

INSTANTIATE_TEST_SUITE_P(
    Keys, EditFieldTest,
    ::testing::Values(
        // The 61st character at the end carries the last word; the blank
        // before it is erased from view as well.
        FieldCase{"WrapCarriesLastWord", kX50 + " abcdefgh", 10, 60, "ij", kX50, "abcdefghij",
                  "i" + At(72, 10) + Times("\x08 \x08", 10) + At(12, 10)},
        FieldCase{"WrapAtHyphenKeepsIt", kX50 + "-abcdefgh", 10, 60, "ij", kX50 + "-", "abcdefghij",
                  "i" + At(72, 10) + Times("\x08 \x08", 10) + At(12, 10)},
        FieldCase{"HardBreakCarriesTypedCharacter", std::string(59, 'a'), 10, 60, "ab",
                  std::string(60, 'a'), "b", "a" + At(72, 10) + At(12, 10)},
        // Line 8: typing at the end replaces the last character.
        FieldCase{"LineEightFullReplacesLast", std::string(59, 'a'), 16, 60, "bc\r",
                  std::string(59, 'a') + "c", "",
                  "b" + At(72, 16) + "\x1b[D" + "c" + At(72, 16) + "\x1b[D" + At(12, 16)},
        FieldCase{"InsertIntoFullFieldDropsLast", kDigits60, 16, 1, "x\r",
                  "x" + kDigits60.substr(0, 59), "",
                  "x" + kDigits60.substr(0, 59) + At(13, 16) + At(12, 16)},
        FieldCase{"InsertIntoFullWrappingFieldDropsLast", kDigits60, 10, 31, "x\r",
                  kDigits60.substr(0, 30) + "x" + kDigits60.substr(30, 29), "",
                  "x" + kDigits60.substr(30, 29) + At(43, 10) + At(12, 10)},
        // Position 1 takes only letters, digits, "/" and "`", even in front
        // of text.
        FieldCase{"PositionOneRulesOnEmptyField", "", 10, 1,
                  " ,\x82"
                  "a\r",
                  "a", "", "a" + At(13, 10) + At(12, 10)},
        FieldCase{"PositionOneRulesInFrontOfText", "bc", 10, 1, " ,\x82`\r", "`bc", "",
                  "`bc" + At(13, 10) + At(12, 10)},
        FieldCase{"LaterPositionsTakeAnything", "b", 10, 2, " ,\x82\r", "b ,\x82", "",
                  " " + At(14, 10) + "," + At(15, 10) + "\x82" + At(16, 10) + At(12, 10)},
        FieldCase{"CapitalisesPositionOneOfLineOne", "", 9, 1,
                  "ab\x0c"
                  "c\r",
                  "CAb", "",
                  "A" + At(13, 9) + "b" + At(14, 9) + At(12, 9) + "CAb" + At(13, 9) + At(12, 9)},
        FieldCase{"OtherLinesKeepCase", "", 10, 1, "ab\r", "ab", "",
                  "a" + At(13, 10) + "b" + At(14, 10) + At(12, 10)},
        // Backspace on the last column of a full field takes the character
        // under the cursor and the cursor stays.
        FieldCase{"BackspaceAtLastColumn", std::string(59, 'a') + "b", 16, 61, "\x08\r",
                  std::string(59, 'a'), "", " " + At(71, 16) + At(12, 16)},
        FieldCase{"BackspaceInTheMiddle", "abcd", 10, 3, "\x08\r", "acd", "",
                  "\x08"
                  "cd " +
                      At(13, 10) + At(12, 10)},
        FieldCase{"BackspaceAtStartDoesNothing", "ab", 10, 1, "\x08\r", "ab", "", At(12, 10)},
        FieldCase{"DeleteUnderCursor", "abcd", 10, 2, "\x7f\r", "acd", "",
                  "cd " + At(13, 10) + At(12, 10)},
        FieldCase{"DeletePastEndDoesNothing", "ab", 10, 3, "\x7f\r", "ab", "", At(12, 10)},
        FieldCase{"LeftRightHomeEnd", "abc", 10, 4, "\x13\x04\x04\x0c\x10x\r", "abcx", "",
                  "\x1b[D\x1b[C" + At(12, 10) + At(15, 10) + "x" + At(16, 10) + At(12, 10)},
        FieldCase{"LeftStopsAtOne", "a", 10, 1, "\x13\r", "a", "", At(12, 10)},
        FieldCase{"EndOfFullFieldIsLastColumn", kDigits60, 10, 1, "\x10\r", kDigits60, "",
                  At(71, 10) + At(12, 10)},
        // Right can take the cursor past a full line 8; what is typed there
        // falls off the end.
        FieldCase{"TypingPastFullLineEightIsDropped", kDigits60, 16, 60, "\x04x\r", kDigits60, "",
                  "\x1b[C" + At(73, 16) + "\x1b[D" + At(12, 16)},
        FieldCase{"UpAndDownIgnored", "ab", 10, 3, "\x05\x18\r", "ab", "", At(12, 10)},
        FieldCase{"StartCursorBeyondTextGoesToItsEnd", "ab", 10, 30, "c\r", "abc", "",
                  "c" + At(15, 10) + At(12, 10)},
        FieldCase{"EnterDropsTrailingBlanks", "ab  ", 10, 5, "\r", "ab", "", At(12, 10)},
        FieldCase{"EscEndsForTheMenuAndCarriesNothing", "ab  ", 10, 5, "\x1b", "ab", "", At(12, 10),
                  true},
        // After a chat only the hint on row 18 comes back.
        FieldCase{"ChatRedrawsTheHint", "ab", 10, 3, "\x03\r", "ab", "",
                  At(30, 18) + kHintFromField + At(14, 10) + kFieldColoursFromBlue + At(12, 10)}),
    CaseName<FieldCase>);

TEST_F(AnsiEditorTest, TypingTheLastLetterOfAFilterWordShowsTheMaskAtOnce) {
  FilterOn({"BAD"});
  Keys("a bad\r");
  std::string text;
  RunToEnd([&] { app::EditField(h.door, text, {.row = 10}); });
  EXPECT_EQ("a ***", text);
  EXPECT_EQ(At(12, 10) + kFieldColoursFromGrey + At(12, 10) + "a" + At(13, 10) + " " + At(14, 10) +
                "b" + At(15, 10) + "a" + At(16, 10) + At(14, 10) + "***" + At(17, 10) + At(12, 10),
            h.Sent());
}

TEST_F(AnsiEditorTest, DeleteThatJoinsAFilterWordRedrawsFromTheWord) {
  FilterOn({"BAD"});
  Keys("\x7f\r");
  std::string text = "zbaxd";
  RunToEnd([&] { app::EditField(h.door, text, {.row = 10, .start_cursor = 4}); });
  EXPECT_EQ("z***", text);
  EXPECT_EQ(At(12, 10) + kFieldColoursFromGrey + "zbaxd" + At(15, 10) + At(13, 10) + "***" + " " +
                At(15, 10) + At(12, 10),
            h.Sent());
}

struct MenuCase {
  const char* name;
  std::string keys;
  int result;
  std::string sent;
};

void PrintTo(const MenuCase& c, std::ostream* os) {
  *os << c.name;
}

class AnsiEditorMenuTest : public AnsiEditorTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(AnsiEditorMenuTest, MovesAndAnswers) {
  const MenuCase& c = GetParam();
  Keys(c.keys);
  int result = -1;
  RunToEnd([&] { result = app::AnsiEditorMenu(h.door); });
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(kMenuBar + kItemLit[0] + c.sent, h.Sent());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnsiEditorMenuTest,
    ::testing::Values(MenuCase{"EnterTakesSave", "\r", 0, ""},
                      MenuCase{"EscContinues", "\x1b", 1, ""},
                      MenuCase{"RightToCont", "\x04\r", 4, kItemPlain[0] + kItemLit[1]},
                      MenuCase{"DownDownToHelp", "\x18\x18\r", 3,
                               kItemPlain[0] + kItemLit[1] + kItemPlain[1] + kItemLit[2]},
                      MenuCase{"LeftFromSaveWrapsToAbort", "\x13\r", 2,
                               kItemPlain[0] + kItemLit[3]},
                      MenuCase{"UpWrapsAllTheWayRound", "\x05\x05\x05\x05\r", 0,
                               kItemPlain[0] + kItemLit[3] + kItemPlain[3] + kItemLit[2] +
                                   kItemPlain[2] + kItemLit[1] + kItemPlain[1] + kItemLit[0]},
                      MenuCase{"DownFromAbortWrapsToSave", "\x13\x18\r", 0,
                               kItemPlain[0] + kItemLit[3] + kItemPlain[3] + kItemLit[0]},
                      // Letters answer at once without moving the highlight.
                      MenuCase{"LetterS", "xs", 0, ""}, MenuCase{"LetterA", "a", 2, ""},
                      MenuCase{"LetterH", "H", 3, ""}, MenuCase{"LetterC", "c", 4, ""},
                      MenuCase{"LetterAfterMoving", "\x04h", 3, kItemPlain[0] + kItemLit[1]},
                      MenuCase{"ChatRedrawsBarAndHighlight", "\x04\x03\x1b", 1,
                               kItemPlain[0] + kItemLit[1] + kMenuBar + kItemLit[1]}),
    CaseName<MenuCase>);

struct SaveCase {
  const char* name;
  bool allow_anonymous;
  std::string keys;
  bool stored;
  uint8_t anonymous;
  std::string buttons;  // what follows the first buttons, before the erasure
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class AnsiSaveDialogTest : public AnsiEditorTest, public ::testing::WithParamInterface<SaveCase> {};

// "Save Note Anonymously?" class-coloured after the Yes button left grey.
const std::string kAnonymousQuestion =
    At(29, 17) +
    "\x1b[1;37mS\x1b[0mave \x1b[1;37mN\x1b[0mote \x1b[1;37mA\x1b[0mnonymously\x1b[1;34m?";

TEST_P(AnsiSaveDialogTest, AnswersAndDefaults) {
  const SaveCase& c = GetParam();
  h.Configure([&](setup::DoorConfig& conf) { conf.AllowAnonymous = c.allow_anonymous; });
  Keys(c.keys);
  app::NoteRecord edit;
  edit.Lines[3] = "only line 4";
  edit.Anonymous = 9;
  bool stored = false;
  RunToEnd([&] { stored = app::AnsiSaveDialog(h.door, edit); });
  EXPECT_EQ(c.stored, stored);
  EXPECT_EQ(c.stored, h.dir.Exists("DEZEVOZ.DAT"));
  if (c.stored) {
    EXPECT_EQ(Encoded(Signed({"", "", "", "only line 4"}, c.anonymous)), h.dir.Read("DEZEVOZ.DAT"));
    EXPECT_TRUE(h.door.Note.BulletinStale);
  }
  const std::string opening = "\x1b[18;17H\x1b[0m" + Blanks(47) + At(35, 17) +
                              "\x1b[1;37mS\x1b[0mave \x1b[1;37mN\x1b[0mote\x1b[1;34m?" + kBrackets +
                              kYes;
  const std::string closing = "\x1b[17;29H\x1b[0m" + Blanks(22) + "\x1b[18;32H" + Blanks(16);
  EXPECT_EQ(opening + c.buttons + closing, h.Sent());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnsiSaveDialogTest,
    ::testing::Values(
        SaveCase{"EnterSavesSigned", false, "\r", true, 0, ""},
        SaveCase{"EscCancels", false, "\x1b", false, 0, kNo},
        SaveCase{"ArrowTogglesWithoutAnswering", false, "\x04\r", false, 0, kNo},
        SaveCase{"YesWhateverIsSelected", false, "\x18y", true, 0, kNo + kYes},
        SaveCase{"ChatRedrawsBracketsAndButtons", false, "\x03n", false, 0, kBrackets + kYes + kNo},
        SaveCase{"EnterThenEnterSavesSigned", true, "\r\r", true, 0, kAnonymousQuestion + kNo},
        SaveCase{"EscInSecondQuestionSavesSigned", true, "\r\x1b", true, 0,
                 kAnonymousQuestion + kNo},
        SaveCase{"AnonymousYes", true, "yY", true, 1, kAnonymousQuestion + kNo + kYes},
        SaveCase{"AnonymousByArrow", true, "\r\x05\r", true, 1, kAnonymousQuestion + kNo + kYes},
        SaveCase{"NoNeverAsksAboutAnonymity", true, "N", false, 0, kNo}),
    CaseName<SaveCase>);

}  // namespace

// Random editing of one ANSI field: whatever keys the caller presses, the
// characters left on the caller's screen are the field's text.
namespace {

std::string Printable(const std::string& keys) {
  std::string s;
  for (unsigned char c : keys)
    s += c < 32 || c > 126 ? "<" + std::to_string(c) + ">" : std::string(1, static_cast<char>(c));
  return s;
}

TEST(EditFieldScreenTest, RandomKeysLeaveTheTextOnScreen) {
  // Typing, Backspace, Delete, Left, Right, Home, End and the chat's key 3.
  static const std::vector<std::string> kKeys = {"a",      "b",    "Z",      " ",      "-",
                                                 "\b",     "\x7f", "\x1b[D", "\x1b[C", "\x1b[H",
                                                 "\x1b[K", "\x03", "q",      "r",      "/"};
  for (unsigned seed = 0; seed < 1000; ++seed) {
    std::mt19937 rng(seed);
    test::DoorHarness h;
    h.Remote(3);
    h.term.status.StartMs = h.term.clock.MonotonicMs();
    const int row = seed % 2 ? 10 : 16;  // a wrapping line and line 8
    std::string text;
    const size_t start_length = rng() % 61;
    for (size_t i = 0; i < start_length; ++i) text += static_cast<char>('k' + rng() % 5);
    const int start = 1 + static_cast<int>(rng() % 62);
    std::string keys;
    int64_t at = 1000;
    const auto count = rng() % 40;
    for (size_t i = 0; i < count; ++i) {
      const std::string& key = kKeys[rng() % kKeys.size()];
      keys += key;
      h.driver.Receive(key, at);
      at += 100;
    }
    h.driver.Receive("\r", at);
    const std::string before = text;
    app::LineExit exit;
    ASSERT_EQ(-1, h.Run([&] {
      exit = app::EditField(h.door, text, {.row = row, .wrap = row != 16, .start_cursor = start});
    })) << seed;
    if (!exit.carry.empty()) continue;  // wrapped: the rest went to the next line

    test::VtScreen screen(false);
    screen.Feed(h.Sent());
    std::string shown = screen.Row(row);
    shown = shown.size() > 11 ? shown.substr(11, 60) : std::string();
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // A break character typed as the 61st is never shown; the editor cuts it.
    std::string expected = text.substr(0, 60);
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    ASSERT_EQ(expected, shown) << "seed " << seed << ", row " << row << ", start " << start
                               << ", text [" << before << "], keys " << Printable(keys);
  }
}

}  // namespace
