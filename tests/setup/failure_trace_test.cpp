// SPDX-License-Identifier: MIT
// The one plain line each failure leaves for the SysOp besides the screen:
// which file, its full path, the system's reason and what to do. The screens,
// pauses and exit codes stay as they are (their own tests hold them).
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dezevoz_install.h"

#include "platform/program.h"
#include "setup/config.h"
#include "setup/log.h"
#include "setup/session.h"
#include "setup/startup.h"
#include "tests/support/door_sys.h"
#include "tests/support/session_harness.h"

namespace {

class FailureTraceTest : public ::testing::Test {
 protected:
  FailureTraceTest() {
    config = test::BeforeStartup(h);
    h.dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
  }
  int Start(const std::vector<std::string>& args) {
    h.session.AdoptSwitches(setup::ParseCommandLine(args));
    return h.Run([this] { setup::DoorStartup(h.session); });
  }
  // The door directory as typed in a shell: no final slash. The door writes
  // the paths it joins as the system does (on Windows with backslashes).
  std::string Dir() const {
    std::string d = h.dir.path();
    d.pop_back();
    return test::SystemPath(d);
  }
  std::string File(std::string_view name) const { return test::SystemPath(h.dir.File(name)); }

  test::SessionHarness h{test::kBeforeStartup};
  setup::DoorConfig config;
};

TEST_F(FailureTraceTest, MissingConfigurationNamesThePathAndTheCommandThatWritesOne) {
  std::filesystem::remove(h.dir.File("DEZEVOZ.CFG"));
  EXPECT_EQ(Start({"/N4"}), 0);
  EXPECT_EQ(h.traces,
            std::vector<std::string>{
                "node 4: no DEZEVOZ.CFG (" + File("DEZEVOZ.CFG") +
                ": No such file or directory); create one with: dezevoz-config init " + Dir()});
}

// The door where make install put it serves door directories through their
// links and is none itself: the hint never proposes to init the
// installation, and says how to make and use a door directory instead.
TEST_F(FailureTraceTest, MissingConfigurationOfTheInstalledProgramSaysHowToMakeADoorDirectory) {
  struct Case {
    const char* name;
    bool tool_installed;  // PREFIX/bin/dezevoz-config beside PREFIX/lib/dezevoz
    bool advised;
  };
  const Case cases[] = {
      {"the installed program", true, true},
      {"a door directory that happens to end in the same names", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir prefix;
    const std::string program_dir = prefix.path() + DEZEVOZ_DOOR_DIR;
    std::filesystem::create_directories(program_dir);
    std::filesystem::create_directories(prefix.path() + DEZEVOZ_TOOL_DIR);
    if (c.tool_installed) prefix.Write(std::string(DEZEVOZ_TOOL_DIR) + "/dezevoz-config", "");
    test::SessionHarness fresh(test::SessionHarness::ProgramAt{program_dir + "/dezevoz"});
    std::filesystem::remove(fresh.dir.File("DEZEVOZ.CFG"));
    fresh.session.AdoptSwitches({});
    EXPECT_EQ(fresh.Run([&] { setup::DoorStartup(fresh.session); }), 0);
    // The places looked in are joined as the system joins paths; the
    // program's own path is named as it was started.
    const std::string tried = "no DEZEVOZ.CFG (" + test::SystemPath(fresh.dir.File("DEZEVOZ.CFG")) +
                              ": No such file or directory, " +
                              test::SystemPath(program_dir + "/DEZEVOZ.CFG") +
                              ": No such file or directory); ";
    EXPECT_EQ(
        fresh.traces,
        std::vector<std::string>{
            "node 1: " + tried +
            (c.advised ? "the door was started as its installed program " + program_dir +
                             "/dezevoz, which has no door directory of its own: make one "
                             "with: dezevoz-config init DIR, then start the door through "
                             "DIR/dezevoz"
                       : "create one with: dezevoz-config init " + test::SystemPath(program_dir))});
  }
}

// Each place looked in is named once with its own reason.
TEST_F(FailureTraceTest, MissingConfigurationNamesBothPlacesWhenTheyDiffer) {
  std::filesystem::remove(h.dir.File("DEZEVOZ.CFG"));
  test::TempDir here;
  h.session.SetWorkingDirectory(here.path());
  EXPECT_EQ(Start({"/MXY"}), 0);
  EXPECT_EQ(h.traces,
            std::vector<std::string>{"node 1: no DEZEVOZ.CFG (" +
                                     test::SystemPath(here.File("DEZEVOZXY.CFG")) +
                                     ": No such file or directory, " + File("DEZEVOZ.CFG") +
                                     ": No such file or directory); create one with: "
                                     "dezevoz-config init " +
                                     Dir()});
}

TEST_F(FailureTraceTest, WrongVersionNamesTheFileWhatIsWrongAndHowToReplaceIt) {
  h.dir.Write("DEZEVOZ.CFG", std::string(254, '\0'));
  EXPECT_EQ(Start({}), 0);
  EXPECT_EQ(h.traces, std::vector<std::string>{
                          "node 1: " + File("DEZEVOZ.CFG") +
                          " is not a configuration of version 0.05 (254 bytes, format byte 0; it "
                          "takes 255 bytes and format byte 0); write a new one with: "
                          "dezevoz-config init --force " +
                          File("DEZEVOZ.CFG")});
}

TEST_F(FailureTraceTest, NoDropFileNamesTheDirectoryAndEveryNameLookedFor) {
  struct Case {
    std::string node_switch;
    std::string tried;
  };
  const Case cases[] = {
      {"/N1", "DOOR.SYS, DORINFO1.DEF, DOOR32.SYS: No such file or directory"},
      {"/N10",
       "DOOR.SYS, DORINFO10.DEF, DORINFO0.DEF, DORINFOA.DEF, DOOR32.SYS: No such file or "
       "directory"},
      {"/N11",
       "DOOR.SYS, DORINFO11.DEF, DORINFOB.DEF, DORINFOa.DEF, DOOR32.SYS: No such file or "
       "directory"},
      {"/N36", "DOOR.SYS, DORINFO36.DEF, DORINFOz.DEF, DOOR32.SYS: No such file or directory"},
  };
  for (const Case& c : cases) {
    test::SessionHarness fresh;
    fresh.dir.Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
    fresh.session.AdoptCaller({});
    fresh.session.AdoptSwitches(setup::ParseCommandLine({c.node_switch, "/P" + h.dir.path()}));
    EXPECT_EQ(fresh.Run([&] { setup::DoorStartup(fresh.session); }), 0);
    const std::string node = c.node_switch.substr(2);
    EXPECT_EQ(fresh.traces, std::vector<std::string>{"node " + node + ": no drop file in " +
                                                     File("") + " (" + c.tried +
                                                     "); have the BBS write one there, or "
                                                     "name its directory with /P"});
  }
}

// A drop file that is there but cannot be read has its own reason.
TEST_F(FailureTraceTest, AnUnreadableDropFileIsNamedApart) {
  std::filesystem::create_directory(h.dir.File("door.sys"));
  EXPECT_EQ(Start({}), 0);
  ASSERT_EQ(h.traces.size(), 1u);
  EXPECT_EQ(h.traces[0].find("node 1: no drop file in " + File("") + " (door.sys: "), 0u)
      << h.traces[0];
  EXPECT_NE(h.traces[0].find(", DORINFO1.DEF, DOOR32.SYS: No such file or directory); "),
            std::string::npos)
      << h.traces[0];
}

TEST_F(FailureTraceTest, UnopenableLineSaysWhichLineAndHowToNameAnother) {
  h.driver.open_answer = false;
  h.dir.Write("DOOR.SYS", test::DoorSys({.port = "COM1:", .speed = 2400, .name = "JANE DOE"}));
  // What the transport said of the line (the test's double keeps its place).
  h.session.DescribeLine("Caller on serial device /dev/ttyS0.");
  EXPECT_EQ(Start({}), 1);
  EXPECT_EQ(h.traces,
            std::vector<std::string>{
                "node 1: cannot open the caller's line (Caller on serial device /dev/ttyS0); "
                "start the door with /X when the BBS gives it the caller's pty, /H<fd> for an "
                "inherited telnet socket, /I<fd> for a raw one, /S<port> for a host that "
                "listens for the door, or /D<device> for a serial device the BBS user may open"});
}

class FatalTraceTest : public FailureTraceTest {
 protected:
  FatalTraceTest() {
    setup::InstallFatalErrorHandler(h.session);
    h.dir.Write("DOOR.SYS", test::DoorSys({.port = "COM1:", .speed = 2400, .name = "JANE DOE"}));
  }
};

// "File access denied" alone does not say which file nor what was done to it.
TEST_F(FatalTraceTest, AFailedFileOperationNamesTheFileTheOperationAndTheReason) {
  ASSERT_EQ(Start({}), -1);
  const std::string note = File("DEZEVOZ.DAT");
  EXPECT_EQ(h.Run([&] { platform::RaiseFileFatal(EACCES, true, "create", note); }), 0);
  ASSERT_EQ(h.traces.size(), 1u);
  const std::string& t = h.traces[0];
  EXPECT_EQ(t.find("node 1: run-time error 5 (File access denied) at "), 0u) << t;
  EXPECT_NE(t.find("failure_trace_test.cpp:"), std::string::npos) << t;
  EXPECT_NE(
      t.find("]: could not create " + note +
             ": Permission denied; let the user the BBS runs the door as read and write " + note +
             " and " + Dir() + " (check with: dezevoz-config check " + Dir() + " --user NAME)"),
      std::string::npos)
      << t;
  // The log says it too, just before the line of the report; it wraps long
  // messages, so blanks and line breaks are left out of the comparison.
  auto squeezed = [](std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    return text;
  };
  const std::string log = squeezed(h.Log());
  const size_t detail = log.find(squeezed("Could not create " + note + ": Permission denied."));
  const size_t runtime = log.find("Runtimeerror#5at");
  ASSERT_NE(detail, std::string::npos) << log;
  ASSERT_NE(runtime, std::string::npos) << log;
  EXPECT_LT(detail, runtime);
}

TEST_F(FatalTraceTest, FixFollowsTheReason) {
  struct Case {
    int err;
    std::string fix;
  };
  const std::string note = File("DEZEVOZ.DAT");
  const Case cases[] = {
      {ENOSPC, "free some space on the file system of " + Dir()},
      {EFBIG, "raise the file-size limit the door is started under (ulimit -f), or make " + note +
                  " smaller"},
      {EISDIR, "remove the directory that stands at " + note},
      {ENOENT, "create the directory " + Dir() + " or correct the path"},
      {EIO, "check " + note + " and the disk it is on"},
  };
  for (const Case& c : cases) {
    // A visit reports one fatal error: each case is a visit of its own, in
    // the one directory.
    test::SessionHarness visit(h.dir.path());
    visit.session.AdoptSwitches({});
    ASSERT_EQ(visit.Run([&] { setup::DoorStartup(visit.session); }), -1);
    try {
      platform::RaiseFileFatal(c.err, true, "write", note);
    } catch (const platform::FatalError& e) {
      platform::ExitState st{0, e.error};
      setup::ExitRoutine(visit.session, st);
    }
    ASSERT_EQ(visit.traces.size(), 1u) << c.err;
    EXPECT_TRUE(visit.traces[0].ends_with(": " + std::string(std::strerror(c.err)) + "; " + c.fix))
        << visit.traces[0];
  }
}

TEST_F(FatalTraceTest, AFaultWithoutAFileStillSaysWhereAndWhat) {
  ASSERT_EQ(Start({}), -1);
  EXPECT_EQ(h.Run([] {
    throw platform::FatalError{platform::RuntimeError{216, 0x1A2B, 0x00C4, "x.cpp:7"}};
  }),
            0);
  EXPECT_EQ(h.traces, std::vector<std::string>{
                          "node 1: run-time error 216 (General Protection fault) at 1A2B:00C4 "
                          "[x.cpp:7]"});
}

TEST_F(FatalTraceTest, AGoodStartAndANormalEndLeaveNone) {
  ASSERT_EQ(Start({}), -1);
  EXPECT_EQ(h.Run([] { platform::EndProgram(0); }), 0);
  EXPECT_TRUE(h.traces.empty());
}

// ---- the activity log ----

// Once the configuration has named the log, a failure that would leave the
// SysOp nothing there adds its line, as the log writes its entries.
TEST_F(FailureTraceTest, TheLineGoesToTheLogOnceTheConfigurationNamesIt) {
  EXPECT_EQ(Start({}), 0);  // no drop file
  ASSERT_EQ(h.traces.size(), 1u);
  std::string entry;
  for (const std::string& line : setup::FormatLogEntry(h.traces[0], h.clock.Now()))
    entry += line + "\r\n";
  EXPECT_NE(h.Log().find(entry + "\r\n"), std::string::npos) << h.Log();
}

// Before the configuration is read there is no log to write to: the trace
// alone says it.
TEST_F(FailureTraceTest, WithoutAConfigurationNothingIsLogged) {
  std::filesystem::remove(h.dir.File("DEZEVOZ.CFG"));
  h.session.AdoptConfig({});
  EXPECT_EQ(Start({}), 0);
  EXPECT_EQ(h.traces.size(), 1u);
  EXPECT_FALSE(h.dir.Exists("LOG.TXT"));
}

// A failure whose own entries are in the log already (the line that did not
// open, a fatal error) is not told there a second time.
TEST_F(FatalTraceTest, AFailureWithItsOwnLogEntriesIsNotLoggedTwice) {
  ASSERT_EQ(Start({}), -1);
  const std::string note = h.dir.File("DEZEVOZ.DAT");
  EXPECT_EQ(h.Run([&] { platform::RaiseFileFatal(EACCES, true, "create", note); }), 0);
  ASSERT_EQ(h.traces.size(), 1u);
  EXPECT_EQ(h.Log().find("node 1:"), std::string::npos) << h.Log();
}

}  // namespace
