// SPDX-License-Identifier: MIT
// Start-up, shutdown and the exit routines of the set-up layer over fakes:
// the configuration and the drop file are real files in the door's
// temporary directory, the caller's line is the fake driver. How they meet
// the door's node flag is in tests/app/node_flag_exit_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/program.h"
#include "setup/config.h"
#include "setup/log.h"
#include "setup/session.h"
#include "setup/startup.h"
#include "term/multitasker.h"
#include "tests/support/session_harness.h"
#include "tests/support/startup_fixture.h"

namespace {

using namespace platform::literals;

const std::string& kPrefix = test::kStartupLogPrefix;
const std::string& kBanner = test::kStartupLogBanner;
constexpr std::string_view kDot = test::kLogDot;

// The 20 lines of a DOOR.SYS with the fields the door reads.
std::string DoorSys(const std::string& port, const std::string& baud, const std::string& name,
                    const std::string& graphics = "GR") {
  return test::StartupDoorSys(port, baud, name, graphics);
}

// The 12 lines of a DORINFO1.DEF; first and last name on lines 7 and 8.
std::string Dorinfo(const std::string& first, const std::string& last) {
  std::vector<std::string> lines = {"Test BBS", "Sys", "Op", "COM1", "2400 BAUD,N,8,1",
                                    " 0",       first, last, "Town", "1",
                                    "100",      "60"};
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

using StartupTest = test::StartupFixture<test::SessionHarness>;

// ---- DoorStartup ----

TEST_F(StartupTest, LocalModeWithoutDropFileOpensNoPortAndTakesTheSysopsName) {
  ASSERT_EQ(Start({"/L"}), -1);
  const setup::CallerInfo& c = h.session.Caller();
  EXPECT_TRUE(c.LocalMode);
  EXPECT_TRUE(h.term.settings.LocalMode);
  EXPECT_EQ(c.UserName, "Sam Sysop");
  EXPECT_EQ(h.term.settings.UserName, "Sam Sysop");
  EXPECT_EQ(c.Emulation, 3);
  EXPECT_TRUE(h.driver.calls.empty());
  EXPECT_FALSE(h.port.PortOpened());
  // The start colours are local only: the caller's line carries nothing.
  EXPECT_EQ(h.Sent(), "");
  // No drop file was looked for.
  EXPECT_EQ(h.console.Text().find("DOOR.SYS"), std::string::npos) << h.console.Text();
  EXPECT_EQ(h.session.DoorDirectory(), test::SystemPath(h.dir.path()));
}

// 15 on 1 is given exactly to level 3. The multitasker line that follows sets
// 7 on 0 again, so the lasting trace is what the caller was sent.
struct StartColourCase {
  const char* graphics;
  uint8_t emulation;
  // All the bytes sent to the caller during start-up, compared as a whole, so an extra or a
  // missing sequence fails the case.
  std::string sent;
};

class StartColoursTest : public StartupTest,
                         public ::testing::WithParamInterface<StartColourCase> {};

TEST_P(StartColoursTest, OnlyLevelThreeGetsFifteenOnOne) {
  const StartColourCase& p = GetParam();
  h.dir.Write("DOOR.SYS", DoorSys("COM1:", "2400", "JANE DOE", p.graphics));
  ASSERT_EQ(Start({}), -1);
  EXPECT_EQ(h.session.Caller().Emulation, p.emulation);
  EXPECT_EQ(h.Sent(), p.sent);
  EXPECT_EQ(h.term.out.CurrentFg, 7);
  EXPECT_EQ(h.term.out.CurrentBg, 0);
}

INSTANTIATE_TEST_SUITE_P(DoorSysGraphics, StartColoursTest,
                         ::testing::Values(
                             // bright white, blue background, then the reset
                             StartColourCase{"GR", 3, "\x1b[1;37m\x1b[44m\x1b[0m"},
                             StartColourCase{"RIP", 5, ""}, StartColourCase{"NG", 1, ""}));

TEST_F(StartupTest, RipSwitchInLocalModeGivesLevelFive) {
  ASSERT_EQ(Start({"/L", "/R"}), -1);
  EXPECT_EQ(h.session.Caller().Emulation, 5);
  EXPECT_EQ(h.term.settings.Emulation, 5);
  EXPECT_EQ(h.Sent(), "");
}

TEST_F(StartupTest, RipSwitchForARemoteCallerChangesNothing) {
  h.dir.Write("DOOR.SYS", DoorSys("COM1:", "2400", "JANE DOE", "GR"));
  ASSERT_EQ(Start({"/R"}), -1);
  EXPECT_EQ(h.session.Caller().Emulation, 3);
  EXPECT_EQ(h.Sent(), "\x1b[1;37m\x1b[44m\x1b[0m");
}

// The field what is a readable label that also becomes the test's name; bytes is the complete
// content of the drop file named in file.
struct NameCase {
  const char* what;
  const char* file;
  std::string bytes;
  std::string name;
};

class EmptyNameTest : public StartupTest, public ::testing::WithParamInterface<NameCase> {};

// The empty test comes first, the trimming after it.
TEST_P(EmptyNameTest, IsFilledBeforeTheTrim) {
  const NameCase& p = GetParam();
  h.dir.Write(p.file, p.bytes);
  ASSERT_EQ(Start({}), -1);
  EXPECT_EQ(h.session.Caller().UserName, p.name);
  EXPECT_EQ(h.term.settings.UserName, p.name);
}

INSTANTIATE_TEST_SUITE_P(
    DropFiles, EmptyNameTest,
    ::testing::Values(NameCase{"dorinfo blank name becomes the SysOp", "DORINFO1.DEF",
                               Dorinfo("   ", ""), "Sam Sysop"},
                      NameCase{"door.sys blank name is trimmed to nothing", "DOOR.SYS",
                               DoorSys("COM1:", "2400", "     "), ""},
                      NameCase{"door.sys trailing blanks go", "DOOR.SYS",
                               DoorSys("COM1:", "2400", "jane doe  "), "Jane Doe"},
                      NameCase{"door.sys empty name becomes the SysOp", "DOOR.SYS",
                               DoorSys("COM1:", "2400", ""), "Sam Sysop"}),
    [](const auto& param_info) {
      std::string n = param_info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

struct SpeedCase {
  int32_t locked;
  std::string port_line;
  uint8_t com_port;
  std::vector<std::string> calls;
};

class PortOpeningTest : public StartupTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(PortOpeningTest, OpensTheCallersPortAtTheLockedOrTheCallersSpeed) {
  const SpeedCase& p = GetParam();
  config.LockedBaudRate = p.locked;
  h.dir.Write("DOOR.SYS", DoorSys(p.port_line, "2400", "JANE DOE"));
  ASSERT_EQ(Start({}), -1);
  EXPECT_EQ(h.driver.calls, p.calls);
  EXPECT_EQ(h.port.CurrentPort, p.com_port);
  EXPECT_TRUE(h.port.PortOpened());
  EXPECT_FALSE(h.term.settings.LocalMode);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, PortOpeningTest,
    ::testing::Values(SpeedCase{38400, "COM1:", 1, {"Release", "Open", "SetSpeed 38400"}},
                      SpeedCase{0, "COM1:", 1, {"Release", "Open", "SetSpeed 2400"}},
                      SpeedCase{0, "COM2:", 2, {"Release", "Open", "SetSpeed 2400"}}));

TEST_F(StartupTest, SetsTheStateItOwnsForTheVisit) {
  h.term.in.TimeAdjust = 5;
  h.term.in.PendingKey = 'x';
  h.term.in.InChat = true;
  h.term.status.HelpShown = true;
  h.term.status.StatusRedraw = false;
  h.term.out.LocalAnsi = true;
  h.clock.Advance(90 * 1000);
  ASSERT_EQ(Start({"/L"}), -1);
  EXPECT_EQ(h.term.in.TimeAdjust, 0);
  EXPECT_EQ(h.term.in.PendingKey, 0);
  EXPECT_FALSE(h.term.in.InChat);
  EXPECT_FALSE(h.term.status.HelpShown);
  EXPECT_TRUE(h.term.status.StatusRedraw);
  EXPECT_FALSE(h.term.out.LocalAnsi);
  EXPECT_EQ(h.term.out.ScreenRows, 25);
  EXPECT_EQ(h.console.WindowTop(), 1);
  EXPECT_EQ(h.console.WindowBottom(), 24);
  EXPECT_EQ(h.term.status.StartMs, 90 * 1000);
  // The inactivity clock starts after the multitasker's time slice.
  EXPECT_GE(h.term.in.LastActivityMs, 90 * 1000);
  EXPECT_EQ(h.session.Caller().NodeNumber, 1);
}

// The field detected is the kind that stands in the terminal before start-up, kind the one
// expected afterwards.
struct MultitaskerCase {
  uint8_t detected;
  bool network_switch;
  uint8_t kind;
  const char* text;
};

class MultitaskerTest : public StartupTest,
                        public ::testing::WithParamInterface<MultitaskerCase> {};

TEST_P(MultitaskerTest, DosFiveWithNetworkOnlyWithTheSwitch) {
  const MultitaskerCase& p = GetParam();
  h.term.status.MultitaskerKind = p.detected;
  std::vector<std::string> args = {"/L"};
  if (p.network_switch) args.push_back("/W");
  ASSERT_EQ(Start(args), -1);
  EXPECT_EQ(h.term.status.MultitaskerKind, p.kind);
  // The one line start-up leaves on the cleared local screen.
  EXPECT_EQ(h.console.Text(1, 2), std::string(p.text) + "\n");
  EXPECT_EQ(h.console.At(1, 1).attr, 0x07);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MultitaskerTest,
                         ::testing::Values(MultitaskerCase{5, false, 6, "Dos 5.0+ Detected"},
                                           MultitaskerCase{5, true, 5,
                                                           "Dos 5.0 with Network Detected"},
                                           MultitaskerCase{0, false, 0, "No Multiplexer Detected"},
                                           MultitaskerCase{2, false, 2, "Windows 3.xx Detected"}));

// ---- FOSSIL failure ----

TEST_F(StartupTest, FossilFailureShowsTheBoxLogsAndEndsWithCodeOne) {
  h.driver.open_answer = false;
  h.dir.Write("DOOR.SYS", DoorSys("COM1:", "2400", "JANE DOE"));
  EXPECT_EQ(Start({}), 1);

  std::string rule;
  for (int i = 0; i < 51; ++i) rule += "─"_cp;
  const std::string box =
      std::string(13, ' ') + std::string("┌"_cp) + rule + std::string("┐"_cp) + "\n" +
      std::string("             │  Unable to initialise the FOSSIL driver.  Please  │\n"_cp) +
      std::string("             │ check to make sure that it is installed properly. │\n"_cp) +
      std::string(13, ' ') + std::string("└"_cp) + rule + std::string("┘"_cp) + "\n";
  EXPECT_EQ(h.console.Text(1, 7), "Opening DOOR.SYS...\n\n" + box);
  EXPECT_EQ(h.Log(),
            kBanner + kPrefix + "FOSSIL initialisation failure.  Terminating program.\r\n\r\n");
  EXPECT_EQ(h.waiter.slept_ms, 1500);
  EXPECT_EQ(h.Sent(), "");
  // PortOpened was set by the open that failed, so the exit routine drains
  // and closes.
  EXPECT_EQ(h.driver.calls,
            (std::vector<std::string>{"Release", "Open", "SetSpeed 2400", "Drain", "Release"}));
  EXPECT_FALSE(h.dir.Exists("INUSE.FLG"));
}

// ---- fatal errors ----

using FatalErrorTest = test::FatalErrorFixture<test::SessionHarness>;

TEST_F(FatalErrorTest, RaisedFromTheCodeItNamesThePlaceTheSameOnScreenAndInTheLog) {
  ASSERT_EQ(Start({"/L"}), -1);
  h.term.out.LocalAnsi = true;
  EXPECT_EQ(h.Run([] { platform::RaiseFatal(100); }), 0);
  const std::string row2 = h.console.RowText(2);
  ASSERT_EQ(row2.substr(0, 10), "Address = ");
  const std::string where = row2.substr(10, 9);
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u})
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(where[i])) ||
                (where[i] >= 'A' && where[i] <= 'F'))
        << where;
  EXPECT_EQ(where[4], ':');
  EXPECT_EQ(h.console.RowText(1).substr(0, 37), "Runtime Error (100): Disk read error ");
  EXPECT_NE(h.Log().find(std::string(kDot) + "Runtime error #100 at " + where + "\r\n\r\n"),
            std::string::npos)
      << h.Log();
  EXPECT_TRUE(h.driver.calls.empty());
}

// A line that is already dead takes the carrier-loss path at the first
// string; the report still reaches the SysOp and the log, and the port is
// still drained and closed.
TEST_F(FatalErrorTest, OnADeadLineTheReportGoesOnLocallyAndThePortStillCloses) {
  StartRemote();
  h.driver.SetCarrier(false);
  h.driver.calls.clear();
  EXPECT_EQ(Raise(2), 0);
  EXPECT_NE(h.console.Text().find("Runtime Error (2): File not found\nAddress = 1A2B:00C4"),
            std::string::npos)
      << h.console.Text();
  EXPECT_NE(h.Log().find(std::string(kDot) + "Runtime error #2 at 1A2B:00C4\r\n\r\n"),
            std::string::npos)
      << h.Log();
  // The dead line is found while the report goes out: the end is quick.
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"EndQuickly", "Drain", "Release"}));
}

// /dev/full opens for appending and fails every write, as a full disk does:
// the log's own fatal error must not cut the report short.
TEST_F(FatalErrorTest, ALogThatCannotBeWrittenDoesNotStopTheReport) {
  config.LogFileName = "/dev/full";
  StartRemote();
  h.Sent();
  h.driver.calls.clear();
  EXPECT_EQ(Raise(101), 0);
  EXPECT_EQ(h.Sent(),
            "\x1b[0m\x1b[2J\x1b[HRuntime Error (101): Disk write error\r\nAddress = 1A2B:00C4\r\n");
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"Drain", "Release"}));
}

// The handler is installed here as well, but the program ends through EndProgram and not through
// an error. Neither the caller nor the log may get anything from it.
TEST_F(FatalErrorTest, AnEndWithoutErrorReportsNothing) {
  StartRemote();
  h.Sent();
  const std::string log_before = h.Log();
  EXPECT_EQ(End(0), 0);
  EXPECT_EQ(h.Sent(), "");
  EXPECT_EQ(h.Log(), log_before);
}

// ---- ExitRoutine ----

TEST_F(StartupTest, ExitRoutineDrainsAndClosesAnOpenedPort) {
  StartRemote();
  h.driver.calls.clear();
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"Drain", "Release"}));
  EXPECT_FALSE(h.port.PortOpened());
}

TEST_F(StartupTest, ExitRoutineClosesWithoutDrainingAPortNeverOpened) {
  StartRemote();
  h.port.ComClose(1);  // no open stands: the port counts as never opened
  h.driver.calls.clear();
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"Release"}));
}

TEST_F(StartupTest, ExitRoutineLeavesThePortAloneInLocalMode) {
  ASSERT_EQ(Start({"/L"}), -1);
  EXPECT_EQ(End(), 0);
  EXPECT_TRUE(h.driver.calls.empty());
}

TEST_F(StartupTest, ExitRoutineKeepsTheExitCode) {
  ASSERT_EQ(Start({"/L"}), -1);
  EXPECT_EQ(End(3), 3);
}

TEST_F(StartupTest, ExitRoutineRestoresAChangedVideoModeAndShowsTheCursor) {
  ASSERT_EQ(Start({"/L"}), -1);
  ASSERT_EQ(h.session.SavedVideoMode(), platform::Console::kDefaultVideoMode);
  h.console.SetVideoMode(1);
  h.console.SetCursorVisible(false);
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(h.console.VideoMode(), platform::Console::kDefaultVideoMode);
  EXPECT_TRUE(h.console.CursorVisible());
}

TEST_F(StartupTest, ExitRoutineLeavesAnUnchangedModeAndItsScreenAlone) {
  ASSERT_EQ(Start({"/L"}), -1);
  h.console.Write("still here");
  const std::string before = h.console.Text();
  EXPECT_EQ(End(), 0);
  // A mode switch would have cleared the screen.
  EXPECT_EQ(h.console.Text(), before);
}

// A run that ends before start-up opened the port (no drop file) closes
// nothing that was never opened. The configuration has named the log, so
// the reason is there, as the visit's only entry.
TEST_F(StartupTest, NoDropFileEndsWithCodeZeroAndLogsOnlyTheReason) {
  EXPECT_EQ(Start({}), 0);
  EXPECT_NE(h.console.Text().find("No drop file found!"), std::string::npos) << h.console.Text();
  ASSERT_EQ(h.traces.size(), 1u);
  EXPECT_TRUE(h.traces[0].starts_with("node 1: no drop file in ")) << h.traces[0];
  std::string entry;
  for (const std::string& line : setup::FormatLogEntry(h.traces[0], h.clock.Now()))
    entry += line + "\r\n";
  EXPECT_EQ(h.Log(), kBanner + entry + "\r\n");
  EXPECT_EQ(h.Sent(), "");
  EXPECT_EQ(h.driver.calls, (std::vector<std::string>{"Release"}));
}

// ---- run-time error texts ----

// Every code with a text of its own, one "code text" line each; the codes
// in no line must keep their decimal form.
TEST(RuntimeErrorTextTest, EveryCodeOfTheTable) {
  std::string table;
  for (int code = 0; code <= 255; ++code) {
    const std::string text = setup::RuntimeErrorText(code);
    if (text != std::to_string(code)) table += std::to_string(code) + " " + text + "\n";
  }
  test::ExpectGolden("runtime_errors.txt", table);
}

TEST(RuntimeErrorTextTest, CodesOutsideTheTableAreTheirDecimalForm) {
  for (int code : {0, 7, 11, 13, 14, 19, 42, 99, 107, 149, 153, 155, 163, 199, 217, 255, 1000})
    EXPECT_EQ(setup::RuntimeErrorText(code), std::to_string(code));
}

}  // namespace
