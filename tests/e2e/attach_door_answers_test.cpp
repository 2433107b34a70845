// SPDX-License-Identifier: MIT
// What dezevoz-config attach does with the first line of whatever answers on
// the console socket: it reads no more of it than a door's line can be, and
// shows a refusal's text as text, never as the terminal's controls.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/e2e/console_door_fake.h"
#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

using namespace std::chrono_literals;

PtyProcess::Options AttachTo(const TempDir& dir) {
  PtyProcess::Options o;
  o.program = ConfigTool();
  o.args = {"attach", "1", dir.path()};
  o.cwd = "/";
  return o;
}

TEST(AttachDoorAnswerTest, AFirstLineThatNeverEndsIsLetGoWithoutBeingHeld) {
  TempDir dir;
  FakeConsoleDoor door(dir.File("DEZEVOZ.N1.SCK"));
  ASSERT_TRUE(door.Listening());
  PtyProcess attach(AttachTo(dir));
  ASSERT_TRUE(door.Accept());
  // "OK " and then 64 MB that never end the line, for as long as the tool reads.
  std::thread talker([&door] {
    const std::string chunk(1 << 20, 'x');
    if (!door.Say("OK ")) return;
    for (int i = 0; i < 64 && door.Say(chunk); ++i) {
    }
  });
  EXPECT_TRUE(attach.ReadUntilContains("no answer from the door on node 1.", 30s))
      << attach.output();
  EXPECT_EQ(attach.Wait(30s), 1);
  door.Hangup();
  talker.join();
  EXPECT_GT(attach.max_rss_kb(), 0);
  // The door says 64 MB: a tool that kept the line would hold all of it. The
  // bound leaves room for the sanitizers' own memory (about 40 MB).
  EXPECT_LT(attach.max_rss_kb(), 56 * 1024) << "KiB held";
}

TEST(AttachDoorAnswerTest, ARefusalIsShownWithItsControlBytesEscaped) {
  TempDir dir;
  FakeConsoleDoor door(dir.File("DEZEVOZ.N1.SCK"));
  ASSERT_TRUE(door.Listening());
  PtyProcess attach(AttachTo(dir));
  ASSERT_TRUE(door.Accept());
  ASSERT_TRUE(door.Say("NO Go away\x1b]0;owned\x07\r\x1b[2J caf\xc3\xa9 \xc2\x9b[31m \xff!\n"));
  door.Hangup();
  // The whole line: up to the line break after it.
  EXPECT_TRUE(attach.ReadUntil(
      [](const std::string& out) {
        const size_t at = out.find("Go away");
        return at != std::string::npos && out.find('\n', at) != std::string::npos;
      },
      30s))
      << attach.output();
  EXPECT_EQ(attach.Wait(30s), 1) << attach.output();
  EXPECT_NE(attach.output().find("Go away\\x1b]0;owned\\x07\\x0d\\x1b[2J caf\xc3\xa9 "
                                 "\\xc2\\x9b[31m \\xff!\r\n"),
            std::string::npos)
      << attach.output();
  for (const char raw : {'\x1b', '\x07', '\xff'})
    EXPECT_EQ(attach.output().find(raw), std::string::npos) << static_cast<int>(raw);
}

}  // namespace
}  // namespace test
