// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/sysop_files.h"
#include "platform/cp437.h"
#include "term/status.h"
#include "tests/support/harness.h"
#include "tests/support/menu_bytes.h"
#include "tests/support/paging_bytes.h"

namespace {

using namespace platform::literals;

bool Contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

const char* const kLockoutSentences[] = {
    "Because Of Your Disruptive Behaviour On This BBS, The",
    "SysOp Has Removed Your Access To The Door.  When",
    "S/He Decides That You Are Worthy Of Treatment As A",
    "Human Being, S/He *MAY* Let You Back In.",
};

// A door whose caller has just come in, with the header and footer in place
// and a key waiting for any pause.
void Prepare(test::DoorHarness& run) {
  run.term.status.StartMs = run.term.clock.MonotonicMs();
  run.dir.Write("DEZEVOZ.HDR", "header");
  run.dir.Write("DEZEVOZ.FTR", "footer");
  run.driver.Receive(" ");
}

class LoadDoorDataTest : public ::testing::Test {
 protected:
  LoadDoorDataTest() { Prepare(h); }
  // The exit code when the visit ended, -1 when LoadDoorData returned.
  int Load() {
    return h.Run([&] { app::LoadDoorData(h.door); });
  }
  test::DoorHarness h;
};

TEST_F(LoadDoorDataTest, WithoutLockoutAndFilterFilesBothAreCreatedEmpty) {
  EXPECT_EQ(Load(), -1);
  ASSERT_TRUE(h.dir.Exists("DEZEVOZ.LOK"));
  ASSERT_TRUE(h.dir.Exists("DEZEVOZ.FLT"));
  EXPECT_EQ(h.dir.Read("DEZEVOZ.LOK"), "");
  EXPECT_EQ(h.dir.Read("DEZEVOZ.FLT"), "");
  EXPECT_TRUE(h.door.Data.FilterWords.empty());
  EXPECT_EQ(h.door.Data.HeaderText, "header");
  EXPECT_EQ(h.door.Data.FooterText, "footer");
}

TEST_F(LoadDoorDataTest, AnsiCallerSeesTheLoadingText) {
  h.dir.Write("DEZEVOZ.DAT", "");
  EXPECT_EQ(Load(), -1);
  EXPECT_TRUE(
      Contains(h.Sent(),
               "\x1b[2J\x1b[H\x1b[0;1;30m▐\x1b[36;46m▐\x1b[32;40m L\x1b[0;32mO\x1b[1mA\x1b[0;32mD"
               "\x1b[1mI\x1b[0;32mN\x1b[1mG\x1b[0;32m.\x1b[1m.\x1b[0;32m. \x1b[1;36;46m▌"
               "\x1b[30;40m▌"_cp));
}

TEST_F(LoadDoorDataTest, AsciiCallerSeesPlainLoading) {
  h.Remote(1);
  EXPECT_EQ(Load(), -1);
  EXPECT_EQ(h.Sent(), "\x0CLoading...");
}

TEST_F(LoadDoorDataTest, TheNoteIsLoadedAndTheBulletinTakenAsCurrent) {
  app::NoteRecord note;
  note.AuthorName = "Someone";
  note.Lines[0] = "hello";
  const auto record = app::EncodeNoteRecord(note);
  h.dir.Write("DEZEVOZ.DAT", std::string(reinterpret_cast<const char*>(record.data()), 524));
  h.door.Note.BulletinStale = true;
  EXPECT_EQ(Load(), -1);
  EXPECT_TRUE(h.door.Note.NoteExists);
  EXPECT_EQ(h.door.Note.CurrentNote.Lines[0], "hello");
  EXPECT_FALSE(h.door.Note.BulletinStale);
}

struct LockoutCase {
  const char* name;
  std::string file_name;
  std::string lines;
  std::string user;
  bool locked;
};

TEST_F(LoadDoorDataTest, LockoutList) {
  const LockoutCase cases[] = {
      {"exact", "DEZEVOZ.LOK", "Jane Doe\r\n", "Jane Doe", true},
      {"lower case", "DEZEVOZ.LOK", "jane doe\r\n", "Jane Doe", true},
      {"capitals", "DEZEVOZ.LOK", "JANE DOE\r\n", "Jane Doe", true},
      {"comment", "DEZEVOZ.LOK", ";Jane Doe\r\n", "Jane Doe", false},
      {"double name", "DEZEVOZ.LOK", "mary-jane smith\r\n", "Mary-Jane Smith", true},
      {"another caller", "DEZEVOZ.LOK", "John Doe\r\n", "Jane Doe", false},
      {"part of a name", "DEZEVOZ.LOK", "Jane\r\n", "Jane Doe", false},
      {"trailing blank", "DEZEVOZ.LOK", "Jane Doe \r\n", "Jane Doe", false},
      {"after comments and empty lines", "DEZEVOZ.LOK", ";list\r\n\r\n\r\nJane Doe", "Jane Doe",
       true},
      {"LF line ends", "DEZEVOZ.LOK", "x\njane doe\n", "Jane Doe", true},
      {"CR line ends", "DEZEVOZ.LOK", "x\rjane doe\r", "Jane Doe", true},
      {"name in lower case", "dezevoz.lok", "Jane Doe\n", "Jane Doe", true},
      {"after Ctrl-Z", "DEZEVOZ.LOK", "x\r\n\x1AJane Doe\r\n", "Jane Doe", false},
      {"empty file", "DEZEVOZ.LOK", "", "Jane Doe", false},
  };
  for (const LockoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::DoorHarness run;
    Prepare(run);
    run.dir.Write(c.file_name, c.lines);
    run.ChangeCaller([&](setup::CallerInfo& who) { who.UserName = c.user; });
    const int rc = run.Run([&] { app::LoadDoorData(run.door); });
    const std::string plain = test::Plain(run.Sent());
    if (c.locked) {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(Contains(plain, kLockoutSentences[3]));
      EXPECT_TRUE(Contains(run.Log(), c.user + " exited DezEvoz."));
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_FALSE(Contains(plain, kLockoutSentences[3]));
    }
  }
}

TEST_F(LoadDoorDataTest, LockedOutAsciiCallerSeesFourLinesAndThePauseWithoutCodes) {
  h.Remote(1);
  h.dir.Write("DEZEVOZ.LOK", "Jane Doe\r\n");
  EXPECT_EQ(Load(), 0);
  const std::string sent = h.Sent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  std::string expected = "\x0CLoading...";
  for (const char* s : kLockoutSentences) expected += "\r\n\r\n" + std::string(s);
  expected += "\r\n\r\n[PauSeD]";
  for (int i = 0; i < 8; ++i) expected += "\b \b";
  EXPECT_EQ(sent, expected);
}

TEST_F(LoadDoorDataTest, LockedOutAnsiCallerSeesTheSentencesAtTheirPlaces) {
  h.dir.Write("DEZEVOZ.LOK", "Jane Doe\r\n");
  EXPECT_EQ(Load(), 0);
  const std::string sent = h.Sent();
  const std::pair<const char*, const char*> placed[] = {
      {"\x1b[11;14f", kLockoutSentences[0]},
      {"\x1b[12;16f", kLockoutSentences[1]},
      {"\x1b[13;15f", kLockoutSentences[2]},
      {"\x1b[14;20f", kLockoutSentences[3]},
  };
  size_t from = 0;
  for (const auto& [move, text] : placed) {
    const size_t at = sent.find(move, from);
    ASSERT_NE(at, std::string::npos) << move;
    EXPECT_EQ(test::Plain(sent.substr(at, 300)).substr(0, std::strlen(text)), text);
    from = at + 1;
  }
  EXPECT_NE(sent.find("\x1b[16;36f", from), std::string::npos);
  EXPECT_TRUE(Contains(test::Plain(sent), "[PauSeD]"));
  // The local screen shows each sentence where the caller sees it.
  EXPECT_EQ(h.console.RowText(11).substr(13, 53), kLockoutSentences[0]);
  EXPECT_EQ(h.console.RowText(14).substr(19, 40), kLockoutSentences[3]);
}

TEST_F(LoadDoorDataTest, TheSysopsLockoutScreenReplacesTheSentences) {
  h.dir.Write("DEZEVOZ.LOK", "Jane Doe\r\n");
  h.dir.Write("LOCKOUT.ANS", "GO AWAY");
  EXPECT_EQ(Load(), 0);
  const std::string plain = test::Plain(h.Sent());
  EXPECT_TRUE(Contains(plain, "GO AWAY"));
  EXPECT_FALSE(Contains(plain, kLockoutSentences[0]));
}

// The SysOp's lockout screen is named with the caller's extension, so it is
// paged at every level: 30 lines stop at "More?" after 23.
struct ScreenCase {
  uint8_t level;
  const char* file;
  const char* other;  // another level's screen, never shown
};

class LockoutScreenTest : public LoadDoorDataTest,
                          public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(LockoutScreenTest, IsPagedAtEveryLevel) {
  const ScreenCase& c = GetParam();
  h.Remote(c.level);
  h.dir.Write("DEZEVOZ.LOK", "Jane Doe\r\n");
  h.dir.Write(c.file, test::paging_bytes::Lines(1, 30));
  h.dir.Write(c.other, "the other level's screen");
  h.driver.Receive("\r", 100);
  EXPECT_EQ(Load(), 0);
  std::string expected = c.level >= 3 ? "\x1b[2J\x1b[H" + std::string(test::menu_bytes::kLoading)
                                      : std::string("\x0CLoading...");
  expected += test::paging_bytes::Lines(1, 23) + test::paging_bytes::kMore;
  // The prompt gives the text its colour back (for an ANSI caller the
  // loading line's dark grey), and the end of the file light grey.
  if (c.level >= 3) expected += "\x1b[1;30m";
  expected += test::paging_bytes::MoreErased() + test::paging_bytes::Lines(24, 30);
  if (c.level >= 3) expected += "\x1b[0m";
  EXPECT_EQ(h.Sent(), expected);
  EXPECT_NE(h.Log().find("Jane Doe exited"), std::string::npos) << h.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Lockout, LockoutScreenTest,
    ::testing::Values(ScreenCase{1, "LOCKOUT", "LOCKOUT.ASC"},
                      ScreenCase{2, "LOCKOUT.ASC", "LOCKOUT"},
                      ScreenCase{3, "LOCKOUT.ANS", "LOCKOUT.ASC"},
                      ScreenCase{4, "LOCKOUT.MUS", "LOCKOUT.ANS"},
                      ScreenCase{5, "LOCKOUT.ANS", "LOCKOUT.MUS"}));

TEST_F(LoadDoorDataTest, FilterEntries) {
  std::string file = ";comment\r\n\r\n" + std::string("  Spaced  word") + "\r\n" +
                     std::string(40, 'q') + "\r\nmIxEd\x84\r\n";
  // 17 more entries bring the count to 20; the rest is never read.
  for (int i = 4; i <= 20; ++i) file += ";c\r\nw" + std::to_string(i) + "\r\n";
  file += "twentyfirst\r\n";
  h.dir.Write("DEZEVOZ.FLT", file);
  EXPECT_EQ(Load(), -1);
  const std::vector<std::string>& words = h.door.Data.FilterWords;
  ASSERT_EQ(words.size(), 20u);
  EXPECT_EQ(words[0], "  SPACED  WORD");
  EXPECT_EQ(words[1], std::string(30, 'Q'));
  EXPECT_EQ(words[2], "MIXED\x84");  // only a to z change
  EXPECT_EQ(words[3], "W4");
  EXPECT_EQ(words[19], "W20");
}

struct FrameCase {
  const char* name;
  std::string file_name;
  std::string bytes;
  std::string expected;
};

TEST_F(LoadDoorDataTest, HeaderBytes) {
  std::string big(2000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const FrameCase cases[] = {
      {"empty", "DEZEVOZ.HDR", "", ""},
      {"binary", "DEZEVOZ.HDR", std::string("\x1b[0m\0\x1A\r\n", 8),
       std::string("\x1b[0m\0\x1A\r\n", 8)},
      {"exactly 1024", "DEZEVOZ.HDR", big.substr(0, 1024), big.substr(0, 1024)},
      {"longer", "DEZEVOZ.HDR", big, big.substr(0, 1024)},
      {"name in lower case", "dezevoz.hdr", "lower", "lower"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::DoorHarness run;
    Prepare(run);
    std::remove(run.dir.File("DEZEVOZ.HDR").c_str());
    run.dir.Write(c.file_name, c.bytes);
    EXPECT_EQ(run.Run([&] { app::LoadDoorData(run.door); }), -1);
    EXPECT_EQ(run.door.Data.HeaderText, c.expected);
  }
}

TEST_F(LoadDoorDataTest, AMissingHeaderOrFooterEndsTheDoorWithItsMessage) {
  for (const char* missing : {"DEZEVOZ.HDR", "DEZEVOZ.FTR"}) {
    SCOPED_TRACE(missing);
    test::DoorHarness run;
    run.Remote(1);
    Prepare(run);
    std::remove(run.dir.File(missing).c_str());
    EXPECT_EQ(run.Run([&] { app::LoadDoorData(run.door); }), 0);
    std::string expected =
        "\x0CLoading...Unable To Find " + std::string(missing) + "!\r\n\r\n[PauSeD]";
    for (int i = 0; i < 8; ++i) expected += "\b \b";
    EXPECT_EQ(run.Sent(), expected);
    EXPECT_TRUE(Contains(run.Log(), "Jane Doe exited DezEvoz."));
  }
}

}  // namespace
