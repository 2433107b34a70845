// SPDX-License-Identifier: MIT
// Which directory is the door directory: the one the door was started
// through, links and all, so that one installed binary serves several door
// directories each with its own data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

bool LocalMenuShown(const std::string& out) {
  return ScreenOf(out).Contains("Quit To BBS");
}

// The installed binary in a program directory of its own, and a door
// directory that holds only a link to it.
struct LinkedDoor {
  LinkedDoor() {
    std::filesystem::rename(door.door(), program.File("dezevoz"));
    std::filesystem::create_symlink(program.File("dezevoz"), door.door());
  }
  TempDir program;
  StagedDoor door;
  TempDir elsewhere;  // the current directory: neither of the two
};

TEST(DoorDirectory, IsTheDirectoryOfTheLinkTheDoorWasStartedThrough) {
  LinkedDoor linked;
  PtyProcess::Options o = linked.door.Options({"/L"});
  o.cwd = linked.elsewhere.path();
  PtyProcess door(o);
  ASSERT_TRUE(door.ReadUntil(LocalMenuShown)) << ScreenOf(door.output()).Text();
  door.Write("\x1b");
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out).Contains("Are You Sure?"); }));
  door.Write("y");
  EXPECT_EQ(door.Wait(), 0);
  // The note file is created in the door directory, nothing beside the binary.
  EXPECT_TRUE(linked.door.dir.Exists("DEZEVOZ.DAT"));
  EXPECT_FALSE(linked.program.Exists("DEZEVOZ.DAT"));
  EXPECT_FALSE(linked.elsewhere.Exists("DEZEVOZ.DAT"));
}

// Found through PATH by a bare name, the door has no path of its own to go
// by: the system's name of the program file decides.
TEST(DoorDirectory, StartedByABareNameIsWhereTheProgramFileIs) {
  LinkedDoor linked;
  PtyProcess::Options o = linked.door.Options({"/L"});
  o.cwd = linked.elsewhere.path();
  o.argv0 = "dezevoz";
  o.env = {"PATH=" + linked.door.dir.path()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  // The program directory has no configuration.
  const VtScreen screen = ScreenOf(PictureOnly(door.output()));
  EXPECT_TRUE(screen.Contains("Unable to locate DEZEVOZ.CFG!")) << screen.Text();
}

}  // namespace
}  // namespace test
