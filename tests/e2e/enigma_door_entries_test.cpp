// SPDX-License-Identifier: MIT
// The door entries the README gives for ENiGMA½ (a Node.js BBS), with the
// suite's own pieces standing where that host stands, since the host itself
// is not in Debian and does not run here: the drop files it writes (its real
// DOOR.SYS and DORINFO1.DEF, from tests/data/drop/enigma) in a directory of
// their own, the door started in its own directory, and the caller either on
// a pty (io: stdio, /X) or on a loopback port the host listens on (io:
// socket, /S{srvPort}). In socket mode the host runs the door on a pty whose
// output it never reads. The host converts between CP437 and the caller's
// encoding itself, so the door is given neither /U nor /E and its bytes are
// CP437.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"
#include "tests/support/menu_bytes.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace menu_bytes;

// What the caller's terminal receives up to the bar on the first item:
// start-up's clear (with its colours at level 3 only), the loading text, the
// logo frame with the menu block, all of it CP437 (the frame's half blocks
// are single bytes).
std::string MenuBytes(int level) {
  std::string expected(level == 3 ? kStartColours : "\x1b[2J\x1b[H");
  expected += kLoading;
  expected += TestData("golden/menu_ansi_plain.bin");
  expected += "\x1b[12;27f" + std::string(kFirstItemHighlighted);
  return expected;
}

struct EntryCase {
  const char* name;
  LineKind line;         // kStdioPty: io stdio, /X; kHostSocket: io socket, /S{srvPort}
  const char* drop;      // the host's drop file, from tests/data/drop/enigma
  int level;             // the caller's terminal as the drop file says
  const char* entered;   // the log's entry line
  bool read_door_pty;    // whether anybody reads the door's own pty
};

class EnigmaDoorEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EnigmaDoorEntryTest, AVisitGetsCp437AndTheSpeedTheHostWrote) {
  const EntryCase& c = GetParam();
  StagedDoor staged;
  // Drop files go in a directory per node; the door's own directory is the
  // working directory (the host's default: the directory of cmd).
  TempDir drop;
  drop.Write(c.drop, TestData(std::string("drop/enigma/") + c.drop));
  DoorOnLine d = StartOnLine(c.line, staged.door(), staged.dir.path(),
                             {"/P" + drop.path(), "/N1"}, c.line == LineKind::kHostSocket);
  ASSERT_TRUE(d.caller.open());
  std::vector<LineEnd*> drained;
  if (c.read_door_pty) drained.push_back(&d.sysop);

  const std::string expected = MenuBytes(c.level);
  ASSERT_TRUE(WaitFor(
      d.caller, [&](std::string_view out) { return out.size() >= expected.size(); }, drained))
      << d.caller.data();
  EXPECT_EQ(d.caller.data().substr(0, expected.size()), expected);
  if (c.read_door_pty) {
    // The SysOp's status row names the caller's speed, not "Local".
    auto status_row = [](std::string_view out) { return ScreenOf(std::string(out)).Row(25); };
    ASSERT_TRUE(WaitFor(
        d.sysop, [&](std::string_view out) { return Contains(status_row(out), "Zaphod"); },
        {&d.caller}))
        << status_row(d.sysop.data());
    EXPECT_TRUE(Contains(status_row(d.sysop.data()), "57600")) << status_row(d.sysop.data());
    EXPECT_FALSE(Contains(status_row(d.sysop.data()), "Local")) << status_row(d.sysop.data());
  }

  d.caller.Write("\x1b");
  ASSERT_TRUE(WaitFor(
      d.caller,
      [](std::string_view out) { return ScreenOf(std::string(out), false).Contains("Are You Sure?"); },
      drained));
  d.caller.Write("y");
  EXPECT_EQ(d.door->Wait(30s, {&d.caller}), 0);

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  EXPECT_TRUE(Contains(log, c.entered)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EnigmaDoorEntryTest,
    ::testing::Values(
        EntryCase{"StdioDoorSys", LineKind::kStdioPty, "DOOR.SYS", 3,
                  "Zaphod Beeblebrox entered DezEvoz.  [57600 baud]  [ANSI]", false},
        EntryCase{"SocketDoorSys", LineKind::kHostSocket, "DOOR.SYS", 3,
                  "Zaphod Beeblebrox entered DezEvoz.  [57600 baud]  [ANSI]", false},
        // Its DORINFO writes the speed alone on line 5, without BAUD, and
        // graphics value 2 (level 4).
        EntryCase{"StdioDorinfo", LineKind::kStdioPty, "DORINFO1.DEF", 4,
                  "Zaphod Zaphod entered DezEvoz.  [57600 baud]  [ANSI]", false},
        EntryCase{"SocketDorinfo", LineKind::kHostSocket, "DORINFO1.DEF", 4,
                  "Zaphod Zaphod entered DezEvoz.  [57600 baud]  [ANSI]", true}),
    [](const ::testing::TestParamInfo<EntryCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace test
