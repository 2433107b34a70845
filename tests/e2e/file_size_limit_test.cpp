// SPDX-License-Identifier: MIT
// The door and the tool started under a file-size limit (ulimit -f) that a
// write of theirs goes past: the write fails and is handled as any failed
// write, where the limit's signal would have ended the program before its
// exit routines (the node flag, the console socket and half-written
// temporary files left behind).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/door_sys.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// Whatever of a replaced file's temporaries (".NAME.PID.RANDOM.tmp") is left
// in the directory.
std::vector<std::string> Temporaries(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

// The note record as the door stores it: the author (string[30]), the
// anonymous byte, the day number, then eight lines (string[60] each).
std::string NoteRecord(const std::string& author, const std::string& line1) {
  std::string r(524, '\0');
  r[0] = static_cast<char>(author.size());
  r.replace(1, author.size(), author);
  const uint32_t day = 2460000;
  for (size_t i = 0; i < 4; ++i) r[32 + i] = static_cast<char>((day >> (8 * i)) & 0xFF);
  r[36] = static_cast<char>(line1.size());
  r.replace(37, line1.size(), line1);
  return r;
}

bool MenuShown(const std::string& out) {
  return ScreenOf(out, false).Contains("Quit To BBS");
}

TEST(FileSizeLimitTest, ALogPastTheLimitIsAFatalErrorThatStillFreesTheNode) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM1:"));
  const std::string log_path = staged.dir.File("DEZEVOZ.LOG");
  staged.dir.Write("DEZEVOZ.LOG", std::string(5000, 'x'));
  SystemLogListener syslog(staged.dir.File("log.sock"));
  ASSERT_TRUE(syslog.bound());
  PtyProcess::Options o = staged.Options({"/X"});
  o.env = {syslog.env()};
  o.file_size_limit = 4096;
  PtyProcess door(o);
  // The fatal error's exit code, not death by the limit's signal.
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(ScreenOf(door.output(), false).Contains("Runtime Error (101): Disk write error"))
      << ScreenOf(door.output(), false).Text();
  std::string said;
  for (const std::string& message : syslog.Messages()) said += message + "\n";
  EXPECT_NE(said.find("could not append to " + log_path +
                      ": File too large; raise the file-size limit the door is started under "
                      "(ulimit -f), or make " +
                      log_path + " smaller"),
            std::string::npos)
      << said;
  // The node is free for the next caller, and nothing else is left behind.
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.N1.SCK"));
  EXPECT_EQ(staged.dir.Read("DEZEVOZ.LOG"), std::string(5000, 'x'));
  EXPECT_EQ(Temporaries(staged.dir), std::vector<std::string>{});
}

TEST(FileSizeLimitTest, ABulletinPastTheLimitIsReportedAndTheVisitGoesOn) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM1:"));
  staged.dir.Write("DEZEVOZ.DAT", NoteRecord("Jane Doe", "Hello there"));
  // The header alone makes the ANSI bulletin larger than the limit; the
  // log, the note and the flag stay below it.
  staged.dir.Write("DEZEVOZ.HDR", std::string(1024, '#'));
  PtyProcess::Options o = staged.Options({"/X"});
  o.file_size_limit = 1000;
  PtyProcess door(o);
  ASSERT_TRUE(door.ReadUntil(MenuShown)) << ScreenOf(door.output(), false).Text();
  door.Write("v");
  const std::string bulletin = staged.dir.File("NOTE.ANS");
  ASSERT_TRUE(door.ReadUntil([&](const std::string& out) {
    return ScreenOf(out, false).Contains("Unable to create");
  })) << ScreenOf(door.output(), false).Text();
  EXPECT_EQ(Temporaries(staged.dir), std::vector<std::string>{});
  EXPECT_FALSE(staged.dir.Exists("NOTE.ANS"));
  // Past the pause the menu is back, and the visit ends as usual.
  door.Write("\r");
  door.Write("q");
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out, false).Contains("Are You Sure?"); }));
  door.Write("y");
  EXPECT_EQ(door.Wait(), 0);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_NE(log.find("Unable to create " + bulletin + "!"), std::string::npos) << log;
  EXPECT_NE(log.find("Zaphod Beeblebrox exited DezEvoz."), std::string::npos) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

TEST(FileSizeLimitTest, AConfigurationPastTheLimitIsRefusedAndTheOldOneKept) {
  StagedDoor staged;
  const std::string cfg = staged.dir.File("DEZEVOZ.CFG");
  const std::string before = staged.dir.Read("DEZEVOZ.CFG");
  ASSERT_EQ(before.size(), 255u);
  PtyProcess::Options o;
  o.program = ConfigTool();
  o.args = {"set", cfg, "SysopName=Someone Else"};
  o.cwd = staged.dir.path();
  // What the tool says goes to its terminal, which no file-size limit holds.
  o.file_size_limit = 100;
  PtyProcess tool(o);
  const std::optional<int> rc = tool.Wait();
  ASSERT_TRUE(rc.has_value());
  EXPECT_GT(*rc, 0) << "a failure the tool reports, not death by the limit's signal";
  EXPECT_NE(tool.output().find(cfg + ": File too large"), std::string::npos) << tool.output();
  EXPECT_EQ(staged.dir.Read("DEZEVOZ.CFG"), before);
  EXPECT_EQ(Temporaries(staged.dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace test
