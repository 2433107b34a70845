// SPDX-License-Identifier: MIT
// The real door on a serial line the BBS opened and handed over: DOOR32.SYS
// comm type 1 with the descriptor on line 2 (a pty stands in for the port).
// The BBS keeps the line open through the visit, so the door must serve the
// descriptor it inherited and leave it as it was found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"
#include "tests/support/door_sys.h"
#include "tests/support/menu_bytes.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace menu_bytes;

TEST(Door32SerialLineTest, AVisitOnTheLineTheBbsHandedOverLeavesItAsItWas) {
  StagedDoor staged;
  staged.dir.Write("LOGO.ANS", "Welcome \xFF!\r\n");
  PtyPair pty = OpenPty();
  // The BBS's line: its descriptor number is not that of the port's device.
  const int line = pty.slave.get();
  ASSERT_GT(line, 2);
  staged.dir.Write("DOOR32.SYS", Door32Sys(1, line));
  termios before{};
  ASSERT_EQ(tcgetattr(line, &before), 0);
  const int flags_before = fcntl(line, F_GETFL);

  Launch launch;
  launch.program = staged.door();
  launch.cwd = staged.dir.path();
  launch.keep_fds = {line};
  DoorProcess door(launch);
  LineEnd caller(std::move(pty.master));

  ASSERT_TRUE(WaitFor(
      caller, [](std::string_view out) { return Contains(out, kFirstItemHighlighted); }, {}))
      << caller.data();
  // Raw bytes both ways: the SysOp's 255 goes out single, as on a COM port.
  std::string expected(kStartColours);
  expected += kLoading;
  expected += "Welcome \xFF!\r\n\x1b[0m";
  expected += TestData("golden/menu_ansi_plain.bin");
  expected += "\x1b[12;27f" + std::string(kFirstItemHighlighted);
  EXPECT_EQ(caller.data().substr(0, expected.size()), expected);

  caller.Write("q");
  ASSERT_TRUE(WaitFor(caller,
                      [](std::string_view out) {
                        return ScreenOf(std::string(out), false).Contains("Are You Sure?");
                      },
                      {}))
      << ScreenOf(caller.data(), false).Text();
  caller.Write("y");
  EXPECT_EQ(door.Wait(20s, {&caller}), 0);

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox entered DezEvoz.  [38400 baud]  [ANSI]")) << log;
  EXPECT_TRUE(Contains(log, "Zaphod Beeblebrox exited DezEvoz.")) << log;
  // The BBS's line is as it handed it over (the file flags are shared with
  // the door's copy) and still carries its bytes.
  EXPECT_EQ(fcntl(line, F_GETFL), flags_before);
  termios after{};
  ASSERT_EQ(tcgetattr(line, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  const size_t mark = caller.data().size();
  ASSERT_EQ(write(line, "BBS", 3), 3);
  ASSERT_TRUE(WaitFor(caller, [&](std::string_view) { return caller.DataFrom(mark) == "BBS"; }, {}))
      << caller.DataFrom(mark);
}

// A descriptor the door does not have on line 2 is no line: the failure box,
// with the line named in the trace.
TEST(Door32SerialLineTest, AValueThatNamesNeitherALineNorAPortIsRefused) {
  StagedDoor staged;
  staged.dir.Write("DOOR32.SYS", Door32Sys(1, 420));
  Launch launch;
  launch.program = staged.door();
  launch.cwd = staged.dir.path();
  DoorProcess door(launch);
  EXPECT_EQ(door.Wait(20s, {}), 1);
  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, "FOSSIL initialisation failure.  Terminating program.")) << log;
}

// A BBS that gives the door the serial line as its standard error too: the
// SysOp's plain line after a fatal error must not reach the caller, who gets
// the error's report and nothing more.
TEST(Door32SerialLineTest, TheSysopsLineAfterAFatalErrorStaysOffTheHandedOverLine) {
  StagedDoor staged;
  std::filesystem::create_directory(staged.dir.File("DEZEVOZ.DAT"));
  PtyPair pty = OpenPty();
  const int line = pty.slave.get();
  ASSERT_GT(line, 2);
  staged.dir.Write("DOOR32.SYS", Door32Sys(1, line));
  Launch launch;
  launch.program = staged.door();
  launch.cwd = staged.dir.path();
  launch.keep_fds = {line};
  launch.stderr_fd = line;
  DoorProcess door(launch);
  LineEnd caller(std::move(pty.master));
  EXPECT_EQ(door.Wait(30s, {&caller}), 0);
  // A mark written after the door ended arrives behind all it wrote.
  ASSERT_EQ(write(line, "END", 3), 3);
  ASSERT_TRUE(WaitFor(caller, [](std::string_view out) { return out.ends_with("END"); }, {}))
      << caller.data();
  EXPECT_TRUE(Contains(caller.data(), "Runtime Error")) << caller.data();
  EXPECT_FALSE(Contains(caller.data(), "dezevoz: node")) << caller.data();
  std::filesystem::remove(staged.dir.File("DEZEVOZ.DAT"));
}

}  // namespace
}  // namespace test
