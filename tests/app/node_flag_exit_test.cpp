// SPDX-License-Identifier: MIT
// The exit routines of start-up meet the door's node flag: a fatal error,
// an exception nobody expected and the shutdown give back the flag this
// node wrote, and leave another node's alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/node_flag.h"
#include "platform/program.h"
#include "setup/startup.h"
#include "tests/support/harness.h"
#include "tests/support/startup_fixture.h"

namespace {

const std::string& kPrefix = test::kStartupLogPrefix;
const std::string& kBanner = test::kStartupLogBanner;

using StartupTest = test::StartupFixture<test::DoorHarness>;
using FatalErrorTest = test::FatalErrorFixture<test::DoorHarness>;

// ---- fatal errors ----

struct FatalCase {
  int code;
  std::string text;
};

class FatalReportTest : public FatalErrorTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalReportTest, ClearsTheScreenShowsTheTextAndTheAddressAndEndsWithCodeZero) {
  const FatalCase& p = GetParam();
  StartRemote();
  h.dir.Write("INUSE.FLG", std::string(6, '\0'));
  ASSERT_EQ(h.Run([this] { app::CheckNodeInUse(h.door); }), -1);
  h.Sent();
  h.driver.calls.clear();

  EXPECT_EQ(Raise(p.code), 0);
  const std::string d = std::to_string(p.code);
  EXPECT_EQ(h.Sent(), "\x1b[0m\x1b[2J\x1b[HRuntime Error (" + d + "): " + p.text +
                          "\r\nAddress = 1A2B:00C4\r\n");
  EXPECT_EQ(h.console.Text(1, 3),
            "Runtime Error (" + d + "): " + p.text + "\nAddress = 1A2B:00C4\n");
  const std::string log = h.Log();
  const std::string tail = kPrefix + "Runtime error #" + d + " at 1A2B:00C4\r\n\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
  EXPECT_FALSE(h.dir.Exists("INUSE.FLG"));
  // The report went out first; then the port was drained and closed.
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"Drain", "Release"}));
}

// An exception nobody expected still ends the visit as a fatal error does:
// the report, the log line, the port closed and the node flag removed.
TEST_F(FatalErrorTest, AnUnexpectedExceptionStillRunsTheExitRoutines) {
  StartRemote();
  h.dir.Write("INUSE.FLG", std::string(6, '\0'));
  ASSERT_EQ(h.Run([this] { app::CheckNodeInUse(h.door); }), -1);
  h.Sent();
  h.driver.calls.clear();

  platform::ExitState state = platform::RunToExit([] { throw 42; });
  h.exits.Run(state);
  EXPECT_EQ(state.exit_code, 0);
  EXPECT_EQ(
      h.Sent(),
      "\x1b[0m\x1b[2J\x1b[HRuntime Error (216): General Protection fault\r\nAddress = 0000:0000\r\n");
  EXPECT_NE(h.Log().find("Runtime error #216 at "), std::string::npos) << h.Log();
  EXPECT_FALSE(h.dir.Exists("INUSE.FLG"));
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"Drain", "Release"}));
}

INSTANTIATE_TEST_SUITE_P(Codes, FatalReportTest,
                         ::testing::Values(FatalCase{2, "File not found"}, FatalCase{42, "42"},
                                           FatalCase{216, "General Protection fault"}));

TEST_F(FatalErrorTest, LeavesAnotherNodesFlagAlone) {
  StartRemote();
  h.dir.Write("INUSE.FLG", "other!");
  ASSERT_FALSE(h.door.Flag.Owned);
  EXPECT_EQ(Raise(5), 0);
  EXPECT_EQ(h.dir.Read("INUSE.FLG"), "other!");
}

// ---- DoorShutdown ----

class ShutdownTest : public StartupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShutdownTest, RemovesOwnFlagLogsTheExitAndLeavesTheBottomRowEmpty) {
  const bool owned = GetParam();
  ASSERT_EQ(Start({"/L"}), -1);
  h.dir.Write("INUSE.FLG", std::string(6, '\0'));
  if (owned) {
    ASSERT_EQ(h.Run([this] { app::CheckNodeInUse(h.door); }), -1);
  }
  // Something on the status row, in a blue background.
  h.console.SetWindow(1, 25);
  h.console.TextBackground(1);
  h.console.GotoXY(1, 25);
  h.console.Write("Sam Sysop  status line");
  h.console.SetWindow(1, 24);

  EXPECT_EQ(h.Run([this] { setup::DoorShutdown(h.session); }), 0);
  EXPECT_EQ(h.console.RowText(25), std::string(80, ' '));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.console.At(col, 25).attr & 0x70, 0) << col;
  EXPECT_EQ(h.console.CursorColumn(), 1);
  EXPECT_EQ(h.console.CursorRow(), 25);
  EXPECT_EQ(h.console.WindowTop(), 1);
  EXPECT_EQ(h.console.WindowBottom(), 25);
  EXPECT_EQ(h.Log(), kBanner + kPrefix + "Sam Sysop exited DezEvoz.\r\n\r\n");
  EXPECT_EQ(h.dir.Exists("INUSE.FLG"), !owned);
}

INSTANTIATE_TEST_SUITE_P(FlagOwner, ShutdownTest, ::testing::Bool(), [](const auto& param_info) {
  return std::string(param_info.param ? "OwnFlag" : "AnotherNodesFlag");
});

}  // namespace
