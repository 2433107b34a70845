// SPDX-License-Identifier: MIT
#include "term/display.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/program.h"
#include "term/input.h"
#include "term/status.h"
#include "tests/support/term_harness.h"
#include "tests/support/paging_bytes.h"

namespace {

using test::paging_bytes::kMore;
using test::paging_bytes::Lines;
// Eight visible columns, "[PauSeD]". Phase() relies on that width to find the brackets again.
const std::string kPause = "\x1b[0;1m[\x1b[1;35mP\x1b[0;35mau\x1b[1mS\x1b[0;35me\x1b[1mD\x1b[37m]";

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kMoreErased = test::paging_bytes::MoreErased();
const std::string kPauseErased = Repeat("\b \b", 8);

// The recolouring text of an animation phase.
std::string Phase(int phase) {
  // Twelve entries for the phases 1 to 12, hence the index phase - 1. Any other phase would read
  // outside the table.
  static const char* kColours[] = {"0;34", "1;34", "1;36", "0;1", "1;33", "1;31",
                                   "0;31", "1;31", "1;33", "0;1", "1;36", "1;34"};
  // Goes back 8 columns to the opening bracket, rewrites it, skips the 6 letters and rewrites the
  // closing bracket. The cursor ends where it started (-8 + 1 + 6 + 1 = 0), so phases can follow
  // one another.
  return std::string("\x1b[8D\x1b[") + kColours[phase - 1] + "m[\x1b[6C]";
}

class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() {
    h.console.SetWindow(1, 24);
    t.status.StartMs = t.clock.MonotonicMs();
    t.in.LastActivityMs = t.clock.MonotonicMs();
    // Off, so that the display's switching it on, and back, shows.
    t.out.LocalAnsi = false;
  }

  // A remote caller at the level, LocalAnsi off.
  void Caller(uint8_t emulation) {
    // LocalAnsi is cleared after Remote() has set the caller up, since Show() expects to find it
    // off once the display returns.
    h.Remote(emulation);
    t.out.LocalAnsi = false;
  }

  // Takes a name relative to the temporary directory and checks on every call that LocalAnsi is
  // off again, also when no file was found or the display was stopped. The result is true as soon
  // as a file was found, even if the reader broke it off.
  bool Show(const std::string& name) {
    const bool shown = term::ShowDisplayFile(t, dir.File(name));
    EXPECT_FALSE(t.out.LocalAnsi) << "LocalAnsi not restored";
    return shown;
  }

  // Searches the driver's list of recorded calls, which this helper does not clear, so an earlier
  // purge in the same test counts too.
  bool Purged() const {
    for (const std::string& c : h.driver.calls)
      if (c == "PurgeOutput") return true;
    return false;
  }

  // Fake time. The times given to Receive() and Type() are points on this same clock, not delays,
  // so a test that has already waited must add Now() to them.
  int64_t Now() const { return h.clock.MonotonicMs(); }

  test::TempDir dir;
  test::TermHarness h;
  // Refers into h, so h has to be declared before it.
  term::Terminal& t = h.term;
};

// ---------------------------------------------------------------------------
// Choosing the file

TEST(DisplayExtensionTest, OneExtensionPerLevel) {
  EXPECT_STREQ(term::DisplayExtension(1), "");
  EXPECT_STREQ(term::DisplayExtension(2), ".ASC");
  EXPECT_STREQ(term::DisplayExtension(3), ".ANS");
  EXPECT_STREQ(term::DisplayExtension(4), ".MUS");
  EXPECT_STREQ(term::DisplayExtension(5), ".ANS");
  // Null means there is no such level. The empty string of level 1 is a real answer, the bare
  // name, so the two must not be confused.
  EXPECT_EQ(term::DisplayExtension(0), nullptr);
  EXPECT_EQ(term::DisplayExtension(6), nullptr);
  EXPECT_EQ(term::DisplayExtensionFor(4), ".MUS");
  // Here a level without an entry gives an empty string instead of null, so the result alone does
  // not tell level 6 from level 1.
  EXPECT_EQ(term::DisplayExtensionFor(6), "");
}

// One search: the caller's level, the files present, and the file expected to win. The paged flag
// tells whether "More?" should appear in the 24 lines.
struct ChoiceCase {
  uint8_t emulation;
  std::vector<const char*> files;  // names written, each holding its own name
  const char* shown;               // nullptr: no file
  bool paged;
};

class DisplayChoiceTest : public DisplayTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(DisplayChoiceTest, TriesTheLevelsFromTheCallersDown) {
  const ChoiceCase& c = GetParam();
  Caller(c.emulation);
  // Each file is 24 lines long, so a paged one stops at "More?"; "=" then
  // shows the rest.
  for (const char* f : c.files) dir.Write(f, std::string(f) + "\r\n" + Lines(2, 24));
  // Answers the prompt of a paged file; without a key there the display would go on waiting.
  h.driver.Receive("=", 100);
  const bool shown = Show("LOGO");
  if (c.shown == nullptr) {
    EXPECT_FALSE(shown);
    EXPECT_EQ(h.Sent(), "");
    return;
  }
  EXPECT_TRUE(shown);
  const std::string sent = h.Sent();
  // Each file's first line is its own name, so the start of the output tells which file was
  // chosen. For "LOGO.ANS" that is 8 characters and the line break, 10 in all.
  EXPECT_EQ(sent.substr(0, std::string(c.shown).size() + 2), std::string(c.shown) + "\r\n");
  EXPECT_EQ(sent.find("More?") != std::string::npos, c.paged);
}

const std::vector<const char*> kAll = {"LOGO.ANS", "LOGO.MUS", "LOGO.ASC", "LOGO"};

INSTANTIATE_TEST_SUITE_P(
    Display, DisplayChoiceTest,
    ::testing::Values(
        ChoiceCase{5, kAll, "LOGO.ANS", false}, ChoiceCase{4, kAll, "LOGO.MUS", true},
        ChoiceCase{3, kAll, "LOGO.ANS", false}, ChoiceCase{2, kAll, "LOGO.ASC", false},
        ChoiceCase{1, kAll, "LOGO", true}, ChoiceCase{3, {"LOGO.ASC", "LOGO"}, "LOGO.ASC", false},
        ChoiceCase{3, {"LOGO"}, "LOGO", true}, ChoiceCase{4, {"LOGO.ANS"}, "LOGO.ANS", false},
        ChoiceCase{2, {"LOGO.ANS", "LOGO.MUS"}, nullptr, false},
        // A level above the table starts at its top.
        ChoiceCase{6, kAll, "LOGO.ANS", false}, ChoiceCase{0, kAll, nullptr, false},
        // The SysOp's files are found whatever the case of their names.
        ChoiceCase{3, {"logo.ans"}, "logo.ans", false}, ChoiceCase{1, {"Logo"}, "Logo", true}));

TEST_F(DisplayTest, ANameWithADotIsUsedUnchangedAndPaged) {
  dir.Write("NOTE.ANS", Lines(1, 24));
  // A decoy: it would be shown if an extension were added to a name that already has one.
  dir.Write("NOTE.ANS.ANS", "wrong file");
  h.driver.Receive("=", 100);
  EXPECT_TRUE(Show("NOTE.ANS"));
  const std::string sent = h.Sent();
  // The prompt's colour is followed by the text's own (7 on 0) again.
  EXPECT_EQ(sent, Lines(1, 23) + kMore + "\x1b[0m" + kMoreErased + Lines(24, 24));
}

TEST_F(DisplayTest, ADotInTheDirectoryIsNotAnExtension) {
  std::filesystem::create_directory(dir.File("door.d"));
  // A search for a dot in the whole path would find the one in "door.d", use the name unchanged
  // and show "bare".
  dir.Write("door.d/LOGO", "bare");
  dir.Write("door.d/LOGO.ANS", "ansi");
  EXPECT_TRUE(Show("door.d/LOGO"));
  EXPECT_EQ(h.Sent(), "ansi");
}

TEST_F(DisplayTest, AMissingFileShowsNothing) {
  // Both routes to a file have to fail: the search through the levels, and the name used unchanged
  // because of its dot.
  EXPECT_FALSE(Show("NOSUCH"));
  EXPECT_FALSE(Show("NOSUCH.ANS"));
  EXPECT_EQ(h.Sent(), "");
}

TEST_F(DisplayTest, ADirectoryIsNotADisplayFile) {
  // On POSIX systems a directory can be opened for reading, so a successful open is not enough to
  // prove that there is a file to show.
  std::filesystem::create_directory(dir.File("LOGO.ANS"));
  EXPECT_FALSE(Show("LOGO"));
  EXPECT_FALSE(Show("LOGO.ANS"));
  EXPECT_FALSE(term::CanOpenFile(dir.File("LOGO.ANS")));
  EXPECT_FALSE(term::FileExists(dir.File("LOGO.ANS")));
}

TEST_F(DisplayTest, FileHelpers) {
  dir.Write("Lockout.Ans", "x");
  EXPECT_TRUE(term::FileExists(dir.File("Lockout.Ans")));
  EXPECT_TRUE(term::FileExists(dir.File("LOCKOUT.ANS")));
  EXPECT_TRUE(term::CanOpenFile(dir.File("lockout.ans")));
  // Only the case of the letters is ignored. Another extension, or none, makes it a different
  // name.
  EXPECT_FALSE(term::FileExists(dir.File("LOCKOUT.ASC")));
  EXPECT_FALSE(term::CanOpenFile(dir.File("LOCKOUT")));
}

// ---------------------------------------------------------------------------
// "More?" paging (an ASCII caller at level 1: the bare name is paged)

class MoreTest : public DisplayTest {
 protected:
  MoreTest() {
    Caller(1);
    dir.Write("TEXT", Lines(1, 50));
  }
};

// A session at the prompt: the keys typed, whether they end the display, and how many prompts
// appear.
struct MoreCase {
  const char* keys;  // one every 100 ms, from 100 ms on
  bool stops;
  int prompts;
};

class MoreAnswerTest : public MoreTest, public ::testing::WithParamInterface<MoreCase> {};

TEST_P(MoreAnswerTest, ComesAfterEvery23Lines) {
  const MoreCase& c = GetParam();
  int64_t at = 100;
  // The keys arrive one at a time, the first at 100 ms when the prompt is already up. In "1yzy"
  // the '1' is ignored, the 'y' at 200 ms answers the first prompt, 'z' is ignored and the 'y' at
  // 400 ms answers the second.
  for (const char* k = c.keys; *k != 0; ++k, at += 100) h.driver.Receive(std::string(1, *k), at);
  EXPECT_TRUE(Show("TEXT"));
  std::string expected;
  if (c.stops) {
    expected = Lines(1, 23) + kMore + kMoreErased;
  } else if (c.prompts == 1) {
    expected = Lines(1, 23) + kMore + kMoreErased + Lines(24, 50);
  } else {
    expected =
        Lines(1, 23) + kMore + kMoreErased + Lines(24, 46) + kMore + kMoreErased + Lines(47, 50);
  }
  EXPECT_EQ(h.Sent(), expected);
}

// Ctrl-C counts as "yes" at this prompt, unlike at a pause point inside a file, where it starts
// the file again. Esc refuses, as "n" and "s" do.
INSTANTIATE_TEST_SUITE_P(
    Display, MoreAnswerTest,
    ::testing::Values(MoreCase{"n", true, 1}, MoreCase{"N", true, 1}, MoreCase{"s", true, 1},
                      MoreCase{"S", true, 1}, MoreCase{"\x1b", true, 1}, MoreCase{"=", false, 1},
                      MoreCase{"yy", false, 2}, MoreCase{"YY", false, 2},
                      MoreCase{"\r\r", false, 2}, MoreCase{"\x03\x03", false, 2},
                      // Other keys leave the prompt waiting.
                      MoreCase{"xq \t=", false, 1}, MoreCase{"1yzy", false, 2}));

TEST_F(MoreTest, TwentyThreeLinesNeedNoPrompt) {
  dir.Write("SHORT", Lines(1, 23));
  EXPECT_TRUE(Show("SHORT"));
  EXPECT_EQ(h.Sent(), Lines(1, 23));
  dir.Write("SHORT", Lines(1, 23) + "x");
  h.driver.Receive("y", 100);
  EXPECT_TRUE(Show("SHORT"));
  EXPECT_EQ(h.Sent(), Lines(1, 23) + kMore + kMoreErased + "x");
}

TEST_F(DisplayTest, TheTextGetsItsColourBackAfterThePrompt) {
  Caller(4);
  dir.Write("ART.MUS", "\x1b[1;33m" + Lines(1, 24));
  h.driver.Receive("y", 100);
  EXPECT_TRUE(Show("ART"));
  // Line 24 was written after the prompt: yellow on black again.
  bool found = false;
  for (int row = 1; row <= 24; ++row) {
    if (h.console.RowText(row).starts_with("L24")) {
      found = true;
      // Background 0 in the high half, foreground 14 in the low half: yellow, 6, plus 8 for bold.
      EXPECT_EQ(h.console.At(1, row).attr, 0x0E);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(t.out.CurrentFg, 7);
}

// ---------------------------------------------------------------------------
// Codes inside the file

TEST_F(DisplayTest, CtrlAWaitsForEnterEscOrBlank) {
  Caller(1);
  // The literal is split because "\x01def" would be read as one long hex escape: d, e and f are
  // hex digits.
  dir.Write("PAUSE",
            "abc\x01"
            "def");
  for (const char* k : {" ", "\r", "\x1b"}) {
    // The clock runs on from one round to the next, so the times are counted from the present.
    h.driver.Receive("x", Now() + 100);  // ignored
    h.driver.Receive(k, Now() + 200);
    const int64_t start = Now();
    EXPECT_TRUE(Show("PAUSE"));
    EXPECT_EQ(h.Sent(), "abcdef") << int(k[0]);
    // The full 200 ms must have passed; had "x" ended the pause, only 100 would have.
    EXPECT_GE(Now(), start + 200);
  }
}

TEST_F(DisplayTest, AChatAtAPausePointShowsTheFileAgain) {
  Caller(1);
  dir.Write("PAUSE",
            "abc\x01"
            "def");
  // The chat opens at the pause point and ends at 150 ms. The file then starts again and stops at
  // the same point, where the blank at 300 ms releases it.
  h.keyboard.Extended(platform::scan::kAltC, 100);
  h.keyboard.Type("\x1b", 150);  // ends the chat
  h.driver.Receive(" ", 300);
  EXPECT_TRUE(Show("PAUSE"));
  const std::string sent = h.Sent();
  // Only the two ends are compared, because the chat may send text of its own between them.
  EXPECT_TRUE(sent.starts_with("abc"));
  EXPECT_TRUE(sent.ends_with("abcdef"));
}

TEST_F(DisplayTest, AThreeFromTheCallerAtAPausePointRewindsToo) {
  Caller(1);
  dir.Write("PAUSE",
            "abc\x01"
            "def");
  // A finished chat hands the waiting routine code 3, the same value as a typed Ctrl-C, so both
  // lead back to the start: "abc", again "abc", then the blank lets "def" through.
  h.driver.Receive("\x03", 100);
  h.driver.Receive(" ", 200);
  EXPECT_TRUE(Show("PAUSE"));
  EXPECT_EQ(h.Sent(), "abcabcdef");
}

TEST_F(DisplayTest, CtrlZEndsTheText) {
  Caller(1);
  dir.Write("SAUCE",
            "abc\x1a"
            "SAUCE00 trailer\r\n");
  // Ctrl-Z marks the end of the text, so the trailer behind it is not sent. The display still
  // counts as shown.
  EXPECT_TRUE(Show("SAUCE"));
  EXPECT_EQ(h.Sent(), "abc");
}

// ---------------------------------------------------------------------------
// Stopping a display

struct AbortCase {
  const char* key;
  bool stops;
};

class DisplayAbortTest : public DisplayTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(DisplayAbortTest, EscOrSStopsAtOnceAndDropsWhatIsQueued) {
  Caller(1);
  dir.Write("FILE", "abcdef");
  // The key is there from the start, yet "a" goes out first: the keys are looked at after a
  // character has been written.
  h.driver.Receive(GetParam().key, 0);
  EXPECT_TRUE(Show("FILE"));
  EXPECT_EQ(h.Sent(), GetParam().stops ? "a" : "abcdef");
  // The purge drops output still queued for the caller, which would otherwise keep arriving after
  // the stop. A key that does not stop the display must not cost any text.
  EXPECT_EQ(Purged(), GetParam().stops);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayAbortTest,
                         ::testing::Values(AbortCase{"S", true}, AbortCase{"s", true},
                                           AbortCase{"\x1b", true}, AbortCase{"x", false},
                                           AbortCase{"\r", false}));

TEST_F(DisplayTest, TheSysOpCanStopALocalDisplay) {
  h.Local();
  dir.Write("FILE", "abcdef");
  h.keyboard.Type("S");
  EXPECT_TRUE(Show("FILE"));
  // Nothing goes to the port in local mode, so the screen is the evidence: one letter, then blanks
  // where "bcdef" would stand.
  EXPECT_EQ(h.console.RowText(1).substr(0, 6), "a     ");
  EXPECT_FALSE(Purged());
  EXPECT_EQ(h.Sent(), "");
}

TEST_F(DisplayTest, AStoppedDisplayLeavesTheFilesColour) {
  // The pause point holds the display until the colour sequence is complete, so the stop key takes
  // effect only after the "a".
  dir.Write("RED.ANS",
            "\x1b[1;31m\x01"
            "ab");
  // A blank past the pause point, then the stop key while "a" is out.
  h.driver.Receive(" S", 100);
  EXPECT_TRUE(Show("RED"));
  EXPECT_EQ(h.Sent(), "\x1b[1;31ma");
  // Bright red is 4 plus 8. A stopped display leaves out the closing reset that the complete run
  // below sends.
  EXPECT_EQ(t.out.CurrentFg, 12);

  h.driver.Receive(" ", Now() + 100);
  EXPECT_TRUE(Show("RED"));
  EXPECT_EQ(h.Sent(),
            "\x1b[1;31m"
            "ab\x1b[0m");
  EXPECT_EQ(t.out.CurrentFg, 7);
}

TEST_F(DisplayTest, AHotKeyDuringADisplayStandsItStillUntilTheNextKey) {
  Caller(1);
  dir.Write("FILE", "abcdef");
  // PgUp adds five minutes and the display then waits. The "q" at 500 ms only releases it: the key
  // is neither shown nor taken as a stop.
  h.keyboard.Extended(platform::scan::kPgUp, 0);
  h.driver.Receive("q", 500);
  EXPECT_TRUE(Show("FILE"));
  EXPECT_EQ(h.Sent(), "abcdef");
  EXPECT_EQ(t.in.TimeAdjust, 5);
  EXPECT_EQ(Now(), 500);
}

TEST_F(DisplayTest, LocalAnsiIsOnWhileTheFileIsShown) {
  Caller(1);
  dir.Write("COLOUR", "\x1b[1;32mgreen");
  EXPECT_TRUE(Show("COLOUR"));
  // Rendered by the interpreter, not written as raw bytes.
  EXPECT_EQ(h.console.RowText(1).substr(0, 5), "green");
  EXPECT_EQ(h.console.At(1, 1).attr, 0x0A);
}

TEST_F(DisplayTest, AMegabyteFileIsShownQuickly) {
  Caller(3);
  std::string big;
  while (big.size() < 1'000'000) big += "\x1b[1;3" + std::to_string(big.size() % 8) + "mDezEvoz ";
  dir.Write("BIG.ANS", big);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Show("BIG"));
  const auto took = std::chrono::steady_clock::now() - start;
  // Ten words fill a row; a VT terminal is told where each next row starts
  // (or, on the last row, made to scroll with a blank taken back).
  std::string expected;
  int col = 1, row = 1;
  for (size_t i = 0; i < big.size(); ++i) {
    if (big[i] == '\x1b') {
      const size_t end = big.find('m', i);
      expected.append(big, i, end + 1 - i);
      i = end;
      continue;
    }
    expected.push_back(big[i]);
    if (++col <= 80) continue;
    col = 1;
    if (row < 24) {
      expected += "\x1b[" + std::to_string(++row) + ";1H";
    } else {
      expected += " \b";
    }
  }
  const std::string sent = h.Sent();
  EXPECT_EQ(sent.substr(0, expected.size()), expected);
  EXPECT_LT(took, std::chrono::seconds(5));
}

// Every real ANSI screen, paged for an ANSI caller who presses Enter now and
// then: it ends, and leaves the cursor and the colours in range.
class SampleTest : public DisplayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleTest, IsShownToTheEnd) {
  dir.Write(GetParam(), test::TestData(std::string("ansi/") + GetParam()));
  // One Enter a second, enough to answer prompts and pause points alike.
  for (int i = 1; i <= 20; ++i) h.driver.Receive("\r", i * 1000);
  EXPECT_TRUE(Show(GetParam()));  // the name has a dot: paged
  EXPECT_GE(h.console.CursorColumn(), 1);
  EXPECT_LE(h.console.CursorColumn(), 80);
  EXPECT_GE(h.console.CursorRow(), 1);
  EXPECT_LE(h.console.CursorRow(), 24);
  EXPECT_EQ(h.console.WindowTop(), 1);
  EXPECT_EQ(h.console.WindowBottom(), 24);
  EXPECT_EQ(t.out.CurrentFg, 7);
  EXPECT_LE(t.out.CurrentBg, 7);
  EXPECT_LE(t.out.LocalBg, 7);
}

INSTANTIATE_TEST_SUITE_P(Display, SampleTest,
                         ::testing::Values("ansilove_bs-alove.ans", "ansilove_cl-al02.ans",
                                           "ansilove_cl-al05.ans", "ansilove_n-silove.ans",
                                           "enigma_MATRIX.ANS", "enigma_MMENU.ANS",
                                           "enigma_MSGLIST.ANS", "enigma_WELCOME1.ANS",
                                           "enigma_test.ans", "wwiv_lpconfig.ans",
                                           "wwiv_welcome.ans"));

// ---------------------------------------------------------------------------
// The pause prompt

TEST_F(DisplayTest, AnAsciiCallerGetsAPlainPrompt) {
  Caller(1);
  h.driver.Receive("k", 2000);
  // No colours and no animation at level 1, although two seconds pass; the ANSI caller below sees
  // six phases in that time.
  EXPECT_EQ(term::PausePrompt(t), 'k');
  EXPECT_EQ(h.Sent(), "[PauSeD]" + kPauseErased);
}

TEST_F(DisplayTest, AKeyAlreadyWaitingEndsThePromptAtOnce) {
  h.driver.Receive("k", 0);
  EXPECT_EQ(term::PausePrompt(t), 'k');
  // The prompt is written and erased even when the key is already there, and no fake time passes.
  EXPECT_EQ(h.Sent(), kPause + kPauseErased);
  EXPECT_EQ(Now(), 0);
}

TEST_F(DisplayTest, TheBracketsChangeColourUntilAKeyArrives) {
  // 500 ms first hold; then 114 ms per phase, and 550 ms more after the
  // phases 1, 4, 7 and 10. The key ends the hold after phase 4.
  h.driver.Receive("k", 2000);
  EXPECT_EQ(term::PausePrompt(t), 'k');
  // Phases 11 and 12 are over at 728 ms, phase 1 with its hold at 1392, and phases 2, 3 and 4 at
  // 1734. The hold after phase 4 would last until 2284, so the key at 2000 falls inside it.
  EXPECT_EQ(Now(), 2000);
  EXPECT_EQ(h.Sent(), kPause + Phase(11) + Phase(12) + Phase(1) + Phase(2) + Phase(3) + Phase(4) +
                          kPauseErased);
}

TEST_F(DisplayTest, AHotKeyStopsTheAnimationButNotThePrompt) {
  // The hot key is acted on but is no answer: the prompt stays up, without further phases, until
  // the "k".
  h.keyboard.Extended(platform::scan::kPgUp, 700);
  h.driver.Receive("k", 3000);
  EXPECT_EQ(term::PausePrompt(t), 'k');
  EXPECT_EQ(Now(), 3000);
  EXPECT_EQ(t.in.TimeAdjust, 5);
  // Phase 12 was under way at 700 ms: its colours are still written.
  EXPECT_EQ(h.Sent(), kPause + Phase(11) + Phase(12) + kPauseErased);
}

TEST_F(DisplayTest, ATerminalsReplyIsNoKeyForThePrompt) {
  // A cursor position report, as a display file that asked for one brings.
  h.driver.Receive("\x1b[24;1R", 700);
  h.driver.Receive("k", 3000);
  EXPECT_EQ(term::PausePrompt(t), 'k');
  EXPECT_EQ(Now(), 3000);
}

TEST_F(DisplayTest, ThePromptEnforcesTheTimeLimitEvenWithoutTheStatusLine) {
  t.settings.StatusLineEnabled = false;
  t.settings.TimeLeft = 1;
  // The key comes after two minutes, too late for the one minute allowed, so the limit has to end
  // the wait by throwing ProgramExit.
  h.driver.Receive("k", 120'000);
  bool ended = false;
  try {
    term::PausePrompt(t);
  } catch (const platform::ProgramExit&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_LE(Now(), 61'000);
  EXPECT_EQ(h.hooks.log, std::vector<std::string>{"Time limit exceeded."});
}

TEST_F(DisplayTest, ThePromptGivesTheChatsThree) {
  h.keyboard.Extended(platform::scan::kAltC, 100);
  h.keyboard.Type("\x1b", 200);
  // The prompt passes the chat's code 3 on to its caller, who can tell from it that the screen
  // needs to be shown again.
  EXPECT_EQ(term::PausePrompt(t), 3);
}

}  // namespace

// Waits that must notice a lost line, and display files in a door directory
// whose name holds a dot.
namespace test {
namespace {

TEST(PausePromptLineTest, EndsTheVisitWhenTheCallerHangsUp) {
  TermHarness h;
  h.term.settings.InactivityTimeout = 0;
  h.driver.DropCarrierAt(500);
  EXPECT_THROW(term::PausePrompt(h.term), platform::ProgramExit);
  ASSERT_EQ(h.hooks.log.size(), 1u);
  EXPECT_EQ(h.hooks.log[0], "Lost carrier.");
  // Noticed within the step the carrier went in, not at some later timeout.
  EXPECT_LT(h.clock.MonotonicMs(), 700);
}

TEST(DisplayFileLookupTest, FindsFilesInADirectoryWithADotInItsName) {
  TempDir dir;
  const std::string door_dir = dir.path() + "dezevoz-0.05/";
  std::filesystem::create_directory(door_dir);
  TempDir inner(door_dir);
  inner.Write("LOGO.ANS", "\x1b[1;33mhello\x1b[0m");
  TermHarness h;
  EXPECT_TRUE(term::ShowDisplayFile(h.term, door_dir + "LOGO"));
  EXPECT_NE(h.Sent().find("hello"), std::string::npos);
  // A name with its own extension is still used unchanged.
  EXPECT_TRUE(term::ShowDisplayFile(h.term, door_dir + "LOGO.ANS"));
}

}  // namespace
}  // namespace test

namespace test {
namespace {

TEST(DisplayFileLookupTest, AFifoUnderADisplayFilesNameIsNotOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("LOGO.ANS").c_str(), 0600), 0);
  TermHarness h;
  EXPECT_FALSE(term::FileExists(dir.File("LOGO.ANS")));
  EXPECT_FALSE(term::ShowDisplayFile(h.term, dir.path() + "LOGO"));
  EXPECT_EQ(h.Sent(), "");
}

}  // namespace
}  // namespace test
