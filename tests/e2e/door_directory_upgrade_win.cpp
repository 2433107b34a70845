// SPDX-License-Identifier: MIT
// An upgrade reaches a Windows door directory: init copies dezevoz.exe in
// (Windows names a program by its own file), and a copy of another version
// is replaced by this build's, the SysOp's files kept; check tells the two
// apart by the version the program file carries.
#include <gtest/gtest.h>

#include <string>

#include "setup/config.h"
#include "tests/e2e/windows_door.h"

namespace test {
namespace {

std::string BytesOf(const std::string& path) {
  const std::filesystem::path p(path);
  return TempDir(p.parent_path().string() + "/").Read(p.filename().string());
}

TEST(DoorDirectoryUpgradeTest, InitReplacesACopyOfAnotherVersionAndKeepsTheConfiguration) {
  TempDir dir;
  const std::string tool = Program("dezevoz-config.exe");
  const std::string door = Program("dezevoz.exe");
  ASSERT_EQ(RunToEnd(tool, "init \"" + dir.path() + "\""), 0);
  EXPECT_EQ(dir.Read("dezevoz.exe"), BytesOf(door));
  ASSERT_EQ(RunToEnd(tool, "set \"" + dir.File("DEZEVOZ.CFG") + "\" SysopName=Kept"), 0);
  EXPECT_EQ(RunToEnd(tool, "check \"" + dir.path() + "\""), 0);

  // The copy an older release left.
  dir.Write("dezevoz.exe", std::string("MZ") + std::string(4000, '\0') +
                               "\nDEZEVOZ_DOOR_VERSION=0.04\n" + std::string(100, '\0'));
  dir.Write("DEZEVOZ.HDR", "my header");
  EXPECT_EQ(RunToEnd(tool, "check \"" + dir.path() + "\""), 1);

  ASSERT_EQ(RunToEnd(tool, "init \"" + dir.path() + "\""), 0);
  EXPECT_EQ(dir.Read("dezevoz.exe"), BytesOf(door));
  setup::DoorConfig config;
  ASSERT_TRUE(setup::DecodeConfigRecord(dir.Read("DEZEVOZ.CFG"), config));
  EXPECT_EQ(config.SysopName, "Kept");
  EXPECT_EQ(dir.Read("DEZEVOZ.HDR"), "my header");
  EXPECT_EQ(RunToEnd(tool, "check \"" + dir.path() + "\""), 0);
}

}  // namespace
}  // namespace test
