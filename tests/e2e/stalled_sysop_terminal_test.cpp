// SPDX-License-Identifier: MIT
// The real door serving a caller on a telnet socket while the SysOp's own
// terminal (a pty the test holds) stops taking output: stopped as Ctrl-S
// stops it, or simply never read until the pty is full. The caller's visit
// goes on, a termination signal ends the door within seconds with the flag
// removed and the exit logged, and a terminal that starts reading again
// catches up with the picture.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/cp437.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace platform::literals;

// The bar on the first item, as the caller's terminal receives it.
constexpr std::string_view kFirstItemHighlighted =
    "\x1b[0;43m··\x1b[31mL\x1b[1me\x1b[33ma\x1b[37mve Note To Next U\x1b[36ms\x1b[34me\x1b[0;34;"
    "43mr\x1b[37m··"_cp;

// Longer than the slowest machine needs to notice a signal, and far shorter
// than for ever.
constexpr auto kEndsWithin = 10s;

class StalledSysopTerminalTest : public ::testing::Test {
 protected:
  StalledSysopTerminalTest() : staged({"AllowAnonymous=no"}) {
    staged.dir.Write("door.sys", DoorSys(PortLineFor(LineKind::kSocketPair)));
    line = StartOnLine(LineKind::kSocketPair, staged.door(), staged.dir.path(), {},
                       /*sysop_tty=*/true);
  }

  // The SysOp's terminal as the door has it, opened by its name.
  Fd SysopSlave() const {
    std::error_code ec;
    const auto path =
        std::filesystem::read_symlink("/proc/" + std::to_string(line.door->pid()) + "/fd/1", ec);
    return Fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }

  // Waits on the caller's line only: the SysOp's end is read when a test
  // says so.
  bool CallerGets(std::string_view bytes, std::chrono::milliseconds timeout = 20s) {
    return WaitFor(
        line.caller, [&](std::string_view got) { return Contains(got, bytes); }, {}, timeout);
  }
  bool CallerSees(std::string_view utf8, std::chrono::milliseconds timeout = 20s) {
    return WaitFor(
        line.caller,
        [&](std::string_view got) { return ScreenOf(TelnetData(got), false).Contains(utf8); }, {},
        timeout);
  }
  bool SysopSees(std::string_view utf8) {
    return WaitFor(line.sysop,
                   [&](std::string_view out) { return ScreenOf(std::string(out)).Contains(utf8); },
                   {&line.caller});
  }

  // A termination signal ends the door at once, in the ordinary way.
  void TerminateAndCheckTheEnd() {
    ::kill(line.door->pid(), SIGTERM);
    const auto status = line.door->Wait(kEndsWithin, {&line.caller});
    ASSERT_TRUE(status) << "the door did not end on SIGTERM";
    EXPECT_EQ(*status, 0);
    const std::string log = staged.dir.Read("DEZEVOZ.LOG");
    EXPECT_TRUE(Contains(log, "Door stopped by the system (SIGTERM).")) << log;
    EXPECT_TRUE(Contains(log, "exited DezEvoz.")) << log;
    EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  }

  StagedDoor staged;
  DoorOnLine line;
};

TEST_F(StalledSysopTerminalTest, AStoppedTerminalHoldsUpNeitherTheVisitNorASignal) {
  ASSERT_TRUE(CallerGets(kFirstItemHighlighted));
  ASSERT_TRUE(SysopSees("Quit To BBS"));
  const Fd slave = SysopSlave();
  ASSERT_GE(slave.get(), 0);
  ASSERT_EQ(::tcflow(slave.get(), TCOOFF), 0);

  // A whole note is written and stored while nothing reaches the SysOp.
  line.caller.Write("l");
  ASSERT_TRUE(CallerSees("Press [ESC] For Menu."));
  line.caller.Write("from a stopped console\r\r");
  ASSERT_TRUE(CallerSees("Abort"));
  line.caller.Write("s");
  ASSERT_TRUE(CallerSees("Save Note?"));
  line.caller.Write("y");
  ASSERT_TRUE(WaitFor(line.caller,
                      [&](std::string_view) {
                        return staged.dir.Exists("DEZEVOZ.DAT") &&
                               staged.dir.Read("DEZEVOZ.DAT").size() == 524;
                      },
                      {}));
  TerminateAndCheckTheEnd();
}

TEST_F(StalledSysopTerminalTest, ATerminalThatResumesCatchesUpWithThePicture) {
  ASSERT_TRUE(CallerGets(kFirstItemHighlighted));
  ASSERT_TRUE(SysopSees("Quit To BBS"));
  const Fd slave = SysopSlave();
  ASSERT_GE(slave.get(), 0);
  ASSERT_EQ(::tcflow(slave.get(), TCOOFF), 0);
  line.sysop.Drain();
  line.sysop.ClearData();

  line.caller.Write("l");
  ASSERT_TRUE(CallerSees("Press [ESC] For Menu."));
  line.sysop.Drain();
  EXPECT_FALSE(ScreenOf(line.sysop.data()).Contains("Press [ESC] For Menu."));

  ASSERT_EQ(::tcflow(slave.get(), TCOON), 0);
  EXPECT_TRUE(SysopSees("Press [ESC] For Menu.")) << ScreenOf(line.sysop.data()).Text();
  TerminateAndCheckTheEnd();
}

TEST_F(StalledSysopTerminalTest, ATerminalNobodyReadsHoldsUpNeitherTheVisitNorASignal) {
  ASSERT_TRUE(CallerGets(kFirstItemHighlighted));
  // From here on the SysOp's pty is never read. Each move of the bar, once
  // the caller has it, is painted on the SysOp's screen too (two menu items
  // redrawn), and a few hundred of them fill the pty many times over.
  for (int i = 0; i < 300; ++i) {
    const size_t before = line.caller.data().size();
    line.caller.Write("\x1b[B");
    ASSERT_TRUE(WaitFor(line.caller, [&](std::string_view got) { return got.size() > before; }, {}))
        << "move " << i;
  }
  // The pty is full indeed: it takes no byte more.
  const Fd slave = SysopSlave();
  ASSERT_GE(slave.get(), 0);
  ASSERT_EQ(::fcntl(slave.get(), F_SETFL, O_NONBLOCK), 0);
  EXPECT_EQ(::write(slave.get(), "x", 1), -1);
  line.caller.Write("q");
  ASSERT_TRUE(CallerSees("Are You Sure?", 60s));
  TerminateAndCheckTheEnd();
}

}  // namespace
}  // namespace test
