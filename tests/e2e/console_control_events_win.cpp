// SPDX-License-Identifier: MIT
// The console's control events (Ctrl-C, Ctrl-Break, the window closed, the
// user logging off, the system shutting down) end a visit of the real
// dezevoz.exe the way SIGINT, SIGHUP and SIGTERM end one on Linux: the exit
// is logged and the node's flag removed. Each event is delivered as Windows
// delivers it, through the system's control routine in a thread of the door.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/windows_door.h"
#include "tests/support/menu_bytes.h"

namespace test {
namespace {

struct ControlCase {
  const char* name;
  DWORD event;
  const char* log_line;  // what the log says about why the visit ended
};

class ConsoleControlEventTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ConsoleControlEventTest, EndsTheVisitWithItsLogLineAndNoFlag) {
  const ControlCase& c = GetParam();
  StagedDoor staged;
  Connection line;
  ASSERT_TRUE(line.Valid());
  Door door(staged, line);
  ASSERT_TRUE(door.Started());
  ASSERT_TRUE(line.Gets(menu_bytes::kFirstItemHighlighted)) << line.Received() << "\n"
                                                            << staged.dir.Read("DEZEVOZ.LOG");
  ASSERT_TRUE(staged.dir.Exists("INUSE.FLG"));

  ASSERT_TRUE(door.SendControl(c.event));
  ASSERT_EQ(door.Wait(), 0);

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  const size_t why = log.find(c.log_line);
  const size_t exited = log.find("Zaphod Beeblebrox exited DezEvoz.");
  ASSERT_NE(why, std::string::npos) << log;
  ASSERT_NE(exited, std::string::npos) << log;
  EXPECT_LT(why, exited);
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  // The connection is the BBS's again, still open.
  EXPECT_FALSE(line.Ended());
}

INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleControlEventTest,
    ::testing::Values(
        // Started in a group of its own, the door had Ctrl-C turned off.
        ControlCase{"CtrlC", CTRL_C_EVENT, "Door stopped by the system (SIGINT)."},
        ControlCase{"CtrlBreak", CTRL_BREAK_EVENT, "Door stopped by the system (SIGINT)."},
        ControlCase{"WindowClosed", CTRL_CLOSE_EVENT, "Lost carrier."},
        ControlCase{"Logoff", CTRL_LOGOFF_EVENT, "Lost carrier."},
        ControlCase{"Shutdown", CTRL_SHUTDOWN_EVENT, "Door stopped by the system (SIGTERM)."}),
    [](const ::testing::TestParamInfo<ControlCase>& p) { return p.param.name; });

}  // namespace
}  // namespace test
