// SPDX-License-Identifier: MIT
// The demo door directory make demo stages: its opening screen's hint on the
// SysOp keys stays up until the SysOp goes on, then the menu follows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

using namespace std::chrono_literals;

TEST(DemoDoorTest, TheSysopKeysHintStaysUntilEnterThenTheMenuComes) {
  TempDir dest;
  const std::string stage = "sh \"" + std::string(DEZEVOZ_TEST_DATA) +
                            "/../../tools/stage-demo.sh\" \"" + DEZEVOZ_BINARY_DIR + "\" \"" +
                            dest.path() + "\" >/dev/null";
  ASSERT_EQ(std::system(stage.c_str()), 0) << stage;
  PtyProcess::Options o;
  o.program = dest.File("dezevoz");
  o.args = {"/L"};
  o.cwd = dest.path();
  PtyProcess door(o);
  const auto hint_shown = [](const std::string& out) {
    const VtScreen screen = ScreenOf(out);
    return screen.Contains("F1 shows the SysOp keys") && screen.Contains("Press Enter to go on");
  };
  ASSERT_TRUE(door.ReadUntil(hint_shown)) << ScreenOf(door.output()).Text();
  // The door waits at the screen's pause: nothing draws over the hint.
  door.ReadSome(500ms);
  EXPECT_TRUE(hint_shown(door.output())) << ScreenOf(door.output()).Text();
  EXPECT_FALSE(ScreenOf(door.output()).Contains("Quit To BBS"));
  door.Write("\r");
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out).Contains("Quit To BBS"); }))
      << ScreenOf(door.output()).Text();
  door.Write("\x1b");
  ASSERT_TRUE(door.ReadUntil(
      [](const std::string& out) { return ScreenOf(out).Contains("Are You Sure?"); }));
  door.Write("y");
  EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
}  // namespace test
