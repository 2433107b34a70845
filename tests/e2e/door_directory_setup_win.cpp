// SPDX-License-Identifier: MIT
// A door directory set up on Windows with the real dezevoz-config.exe as the
// release's README.txt says: init copies the door in, check finds nothing in
// the way, and the door started there serves a DOOR32.SYS socket visit. The
// paths the tool prints are Windows' own, with backslashes, whichever slash
// the SysOp typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dezevoz_version.h"
#include "tests/e2e/windows_door.h"
#include "tests/support/menu_bytes.h"

namespace test {
namespace {

using namespace menu_bytes;

std::string WithSeparator(std::string path, char separator) {
  std::replace(path.begin(), path.end(), separator == '/' ? '\\' : '/', separator);
  return path;
}

// A new door directory in a scratch directory: as the SysOp types it, with
// forward slashes, and as Windows writes it.
struct NewDoorDirectory {
  TempDir scratch;
  std::string typed = WithSeparator(scratch.path() + "note", '/');
  std::string native = WithSeparator(typed, '\\');
  std::string tool = Program("dezevoz-config.exe");
  Finished Run(const std::string& arguments) const { return RunCaptured(tool, arguments); }
};

TEST(WindowsDoorDirectorySetupTest, InitAndCheckMakeADirectoryWhoseDoorServesAVisit) {
  const NewDoorDirectory d;
  const Finished init = d.Run("init \"" + d.typed + "\"");
  ASSERT_EQ(init.code, 0) << init.output;
  EXPECT_TRUE(Contains(init.output, "Wrote " + d.native + "\\DEZEVOZ.CFG\r\n")) << init.output;
  EXPECT_TRUE(Contains(init.output, "Copied " + d.native + "\\dezevoz.exe from ")) << init.output;
  const Finished set = d.Run("set \"" + d.native + "\\DEZEVOZ.CFG\" \"SysopName=Test Sysop\"" +
                             " \"BbsName=Test BBS\"");
  ASSERT_EQ(set.code, 0) << set.output;

  const Finished check = d.Run("check \"" + d.typed + "\"");
  EXPECT_EQ(check.code, 0) << check.output;
  EXPECT_TRUE(Contains(check.output, "ok: " + d.native + "\\DEZEVOZ.CFG is a configuration " +
                                         "of version " + DEZEVOZ_VERSION + "\r\n"))
      << check.output;
  EXPECT_TRUE(Contains(check.output, "A visit would start.")) << check.output;
  EXPECT_FALSE(Contains(check.output, "problem:")) << check.output;

  // The door init copied in, started there as a BBS starts a DOOR32 door.
  const TempDir door_dir(d.native + "\\");
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(door_dir, door_dir.File("dezevoz.exe"), line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(kFirstItemHighlighted)) << line.Received();
  EXPECT_TRUE(door_dir.Exists("INUSE.FLG"));
  line.Type("q");
  ASSERT_TRUE(line.SeesOnScreen("Are You Sure?"));
  line.Type("y");
  ASSERT_TRUE(line.SeesOnScreen("Returning To Test BBS..."));
  EXPECT_EQ(door.Wait(), 0);
  // init put the log in the door directory.
  const std::string log = door_dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox entered DezEvoz.")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  EXPECT_FALSE(door_dir.Exists("INUSE.FLG"));
}

TEST(WindowsDoorDirectorySetupTest, EveryPathTheToolPrintsHasBackslashes) {
  const NewDoorDirectory d;
  ASSERT_EQ(d.Run("init \"" + d.typed + "\"").code, 0);
  const struct {
    std::string arguments;
    std::string says;
  } cases[] = {
      {"init \"" + d.typed + "\"", "Kept " + d.native + "\\DEZEVOZ.CFG (already there"},
      {"check \"" + d.typed + "/\"", "ok: " + d.native + " can be written by "},
      {"check \"" + d.typed + "\"", "ok: the log " + d.native + "\\DEZEVOZ.LOG can be written"},
      {"show \"" + d.typed + "/DEZEVOZ.CFG\"", "BulletinBaseName=" + d.native + "\\DEZEVOZ\r\n"},
      {"unlock \"" + d.typed + "\"", "there is no " + d.native + "\\INUSE.FLG"},
      {"note-show \"" + d.typed + "/\"", "cannot read the note file " + d.native + "\\DEZEVOZ.DAT"},
      {"attach 1 \"" + d.typed + "\"", " in " + d.native + "\\)"},
  };
  for (const auto& c : cases) {
    const Finished run = d.Run(c.arguments);
    EXPECT_TRUE(Contains(run.output, c.says)) << c.arguments << "\n" << run.output;
    EXPECT_FALSE(Contains(run.output, "/")) << c.arguments << "\n" << run.output;
  }
}

// A drive's root keeps its backslash: "C:" alone is the drive's current
// directory, which is somewhere else.
TEST(WindowsDoorDirectorySetupTest, TheRootOfADriveIsNamedWithItsBackslash) {
  const Finished check = RunCaptured(Program("dezevoz-config.exe"), "check C:\\");
  EXPECT_TRUE(Contains(check.output, "Checking C:\\ for ")) << check.output;
  EXPECT_TRUE(Contains(check.output, "no DEZEVOZ.CFG in C:\\;")) << check.output;
}

}  // namespace
}  // namespace test
