// SPDX-License-Identifier: MIT
// The real door on the caller's pty: a caller saves a note and the visit
// then ends without View or Quit (the line goes, the BBS hangs up or stops
// the door). The bulletins every caller of the BBS reads show the new note
// all the same, byte for byte what the tool's own `bulletin` makes of the
// stored note.
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

using namespace std::chrono_literals;

struct Ending {
  const char* name;
  std::function<void(PtyProcess&)> end;
  const char* logged;
};

const Ending kEndings[] = {
    {"line_closed", [](PtyProcess& door) { door.CloseInput(); }, "Lost carrier."},
    {"hangup_signal", [](PtyProcess& door) { door.Signal(SIGHUP); }, "Lost carrier."},
    {"termination_signal", [](PtyProcess& door) { door.Signal(SIGTERM); },
     "Door stopped by the system (SIGTERM)."},
};

class NoteSavedBeforeTheVisitEndedTest : public ::testing::TestWithParam<Ending> {};

TEST_P(NoteSavedBeforeTheVisitEndedTest, IsInTheBulletins) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSysText("Jane Doe", 60, false));
  staged.dir.Write("NOTE.ANS", "an older note's bulletin");
  staged.dir.Write("NOTE.ASC", "an older note's bulletin");
  PtyProcess door(staged.Options({"/X"}));
  auto shown = [&door](std::string_view text, size_t times = 1) {
    return door.ReadUntil([&](const std::string& out) {
      size_t n = 0;
      for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
      return n >= times;
    });
  };
  ASSERT_TRUE(shown("Your choice? -=> ")) << door.output();
  door.Write("L");
  ASSERT_TRUE(shown("1> ")) << door.output();
  door.Write("Hello there\r");
  ASSERT_TRUE(shown("2> ")) << door.output();
  door.Write("\r");
  ASSERT_TRUE(shown("[S]ave")) << door.output();
  door.Write("S");
  ASSERT_TRUE(shown("Save Note <Y/n>? ")) << door.output();
  door.Write("y");
  // The sample configuration allows anonymous notes.
  ASSERT_TRUE(shown("Save Note Anonymously <y/N>? ")) << door.output();
  door.Write("n");
  // Back at the menu: the note is stored.
  ASSERT_TRUE(shown("Your choice? -=> ", 2)) << door.output();
  GetParam().end(door);
  EXPECT_EQ(door.Wait(20s), 0);

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  const std::string ansi = staged.dir.Read("NOTE.ANS");
  const std::string ascii = staged.dir.Read("NOTE.ASC");
  EXPECT_NE(ascii.find("Hello there"), std::string::npos) << ascii;
  // The tool writes them again from DEZEVOZ.DAT: nothing changes.
  ASSERT_EQ(RunConfigTool({"bulletin", staged.dir.path()}), 0);
  EXPECT_EQ(staged.dir.Read("NOTE.ANS"), ansi);
  EXPECT_EQ(staged.dir.Read("NOTE.ASC"), ascii);
}

INSTANTIATE_TEST_SUITE_P(Endings, NoteSavedBeforeTheVisitEndedTest, ::testing::ValuesIn(kEndings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace test
