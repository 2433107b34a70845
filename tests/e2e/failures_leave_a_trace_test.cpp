// SPDX-License-Identifier: MIT
// Every failure before or during a visit leaves one plain line for the SysOp
// that outlives the screen: in the system log always (a socket of the test's
// own stands in for /dev/log), and on standard error unless standard error is
// the caller's line. Exit codes and screens stay as they were.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "setup/config.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"
#include "tests/support/door_sys.h"

namespace test {
namespace {

// The message as the system log gets it: priority user.err, a stamp, the tag
// with the pid, then the line.
void ExpectSystemLogLine(const std::string& message, pid_t pid, const std::string& line) {
  ASSERT_TRUE(message.starts_with("<11>")) << message;
  const std::string tail = " dezevoz[" + std::to_string(pid) + "]: " + line;
  EXPECT_TRUE(message.ends_with(tail)) << message << "\nwanted: " << tail;
}

struct Failure {
  const char* name;
  std::function<void(StagedDoor&)> plant;
  std::vector<std::string> args;  // besides /X
  int exit_code;
  std::function<std::string(const StagedDoor&)> line;  // after "node N: "
};

std::string WithoutSlash(const TempDir& d) {
  std::string p = d.path();
  p.pop_back();
  return p;
}

const Failure kFailures[] = {
    {"no configuration",
     [](StagedDoor& s) { std::filesystem::remove(s.dir.File("DEZEVOZ.CFG")); },
     {},
     0,
     [](const StagedDoor& s) {
       return "no DEZEVOZ.CFG (" + s.dir.File("DEZEVOZ.CFG") +
              ": No such file or directory); create one with: dezevoz-config init " +
              WithoutSlash(s.dir);
     }},
    {"wrong version",
     [](StagedDoor& s) { s.dir.Write("DEZEVOZ.CFG", std::string(10, '\1')); },
     {},
     0,
     [](const StagedDoor& s) {
       return s.dir.File("DEZEVOZ.CFG") +
              " is not a configuration of version 0.05 (10 bytes, format byte 1; it takes 255 "
              "bytes and format byte 0); write a new one with: dezevoz-config init --force " +
              s.dir.File("DEZEVOZ.CFG");
     }},
    {"no drop file",
     [](StagedDoor&) {},
     {"/N7"},
     0,
     [](const StagedDoor& s) {
       return "no drop file in " + s.dir.path() +
              " (DOOR.SYS, DORINFO7.DEF, DOOR32.SYS: No such file or directory); have the BBS "
              "write one there, or name its directory with /P";
     }},
};

class FailureUnderXTest : public ::testing::TestWithParam<Failure> {};

// Standard error is the pty the caller is on: nothing of the trace may reach
// the caller, and the system log still has it.
TEST_P(FailureUnderXTest, GoesToTheSystemLogAndNotToTheCallersTerminal) {
  const Failure& f = GetParam();
  StagedDoor staged;
  f.plant(staged);
  SystemLogListener log(staged.dir.File("log.sock"));
  ASSERT_TRUE(log.bound());
  PtyProcess::Options o = staged.Options({"/X"});
  o.args.insert(o.args.end(), f.args.begin(), f.args.end());
  o.env = {log.env()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), f.exit_code);
  const std::string node = f.args.empty() ? "1" : f.args[0].substr(2);
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  ExpectSystemLogLine(messages[0], door.pid(), "node " + node + ": " + f.line(staged));
  EXPECT_EQ(door.output().find("dezevoz: node"), std::string::npos) << door.output();
}

// Standard error that is not the caller's (the BBS's own log, say) gets the
// same line.
TEST_P(FailureUnderXTest, GoesToStandardErrorWhenThatIsNotTheCallersLine) {
  const Failure& f = GetParam();
  StagedDoor staged;
  f.plant(staged);
  SystemLogListener log(staged.dir.File("log.sock"));
  PtyProcess::Options o = staged.Options({"/X"});
  o.args.insert(o.args.end(), f.args.begin(), f.args.end());
  o.env = {log.env()};
  o.stderr_file = staged.dir.File("stderr.txt");
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), f.exit_code);
  const std::string node = f.args.empty() ? "1" : f.args[0].substr(2);
  EXPECT_EQ(staged.dir.Read("stderr.txt"), "dezevoz: node " + node + ": " + f.line(staged) + "\n");
  EXPECT_EQ(log.Messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureUnderXTest, ::testing::ValuesIn(kFailures),
                         [](const auto& param_info) {
                           std::string n = param_info.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// A fatal error in the visit: the trace names the file and what was done.
TEST(FailureTraceTest, AFatalErrorUnderXNamesTheFileInTheSystemLog) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM1:"));
  std::filesystem::create_directory(staged.dir.File("DEZEVOZ.DAT"));
  SystemLogListener log(staged.dir.File("log.sock"));
  PtyProcess::Options o = staged.Options({"/X"});
  o.env = {log.env()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(": node 1: run-time error "), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(": could not read " + staged.dir.File("DEZEVOZ.DAT") + ": "),
            std::string::npos)
      << messages[0];
  std::filesystem::remove(staged.dir.File("DEZEVOZ.DAT"));
}

// No line for the caller: the SysOp's terminal shows the box, and the
// trace below the picture once the door has ended; exit code 1.
TEST(FailureTraceTest, AnUnopenableLineIsToldBelowThePictureOnTheSysopsTerminal) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM1:"));
  SystemLogListener log(staged.dir.File("log.sock"));
  PtyProcess::Options o = staged.Options({"/D" + staged.dir.File("no-such-tty")});
  o.env = {log.env()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 1);
  const std::string line = "node 1: cannot open the caller's line (Caller on serial device " +
                           staged.dir.File("no-such-tty") +
                           "): No such file or directory; start the door with /X when the BBS "
                           "gives it the caller's pty, /H<fd> for an inherited telnet socket, "
                           "/I<fd> for a raw one, /S<port> for a host that listens for the "
                           "door, or /D<device> for a serial device the BBS user may open";
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  ExpectSystemLogLine(messages[0], door.pid(), line);
  const std::string& out = door.output();
  const size_t box = out.find("Unable to initialise the FOSSIL driver.");
  const size_t trace = out.find("dezevoz: " + line + "\r\n");
  ASSERT_NE(box, std::string::npos);
  ASSERT_NE(trace, std::string::npos) << out;
  EXPECT_LT(box, trace);
}

// A host that listens for the door is a daemon: nobody watches a terminal,
// so the system log must say which address refused and why.
TEST(FailureTraceTest, ARefusedHostConnectionNamesTheAddressInTheSystemLog) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM0:"));
  SystemLogListener log(staged.dir.File("log.sock"));
  const std::string port = std::to_string(UnusedLoopbackPort());
  PtyProcess::Options o = staged.Options({"/S" + port});
  o.env = {log.env()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 1);
  const std::string line = "node 1: cannot open the caller's line (Cannot connect to 127.0.0.1:" +
                           port +
                           ": Connection refused); start the door with /X when the BBS gives it "
                           "the caller's pty, /H<fd> for an inherited telnet socket, /I<fd> for "
                           "a raw one, /S<port> for a host that listens for the door, or "
                           "/D<device> for a serial device the BBS user may open";
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  ExpectSystemLogLine(messages[0], door.pid(), line);
}

// Under /L the message stays readable on the SysOp's terminal after the
// door has ended, and the trace stands below it.
TEST(FailureTraceTest, UnderLocalModeThePictureStaysAndTheTraceFollowsIt) {
  StagedDoor staged;
  std::filesystem::remove(staged.dir.File("DEZEVOZ.CFG"));
  SystemLogListener log(staged.dir.File("log.sock"));
  PtyProcess::Options o = staged.Options({"/L"});
  o.env = {log.env()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  const std::string& out = door.output();
  const std::string trace = "dezevoz: node 1: no DEZEVOZ.CFG";
  const size_t at = out.find(trace);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(ScreenOf(PictureOnly(out)).Row(1),
            "ERROR!  Unable to locate DEZEVOZ.CFG!  Run CONFIG.EXE to create a new one.");
  EXPECT_EQ(log.Messages().size(), 1u);
}

// Under /L the SysOp's terminal is the caller's too. After each failure the
// prescribed message is still on that terminal once the door has ended, the
// trace stands below it, the system log has the same line, and the exit code
// is the prescribed one.
struct LocalFailure {
  const char* name;
  std::function<void(StagedDoor&)> plant;
  std::function<void(const VtScreen&)> expect_picture;
  // What the trace line holds after "node 1: ".
  std::function<std::string(const StagedDoor&)> trace;
};

const LocalFailure kLocalFailures[] = {
    {"no_configuration",
     [](StagedDoor& s) { std::filesystem::remove(s.dir.File("DEZEVOZ.CFG")); },
     [](const VtScreen& screen) {
       EXPECT_EQ(screen.Row(1),
                 "ERROR!  Unable to locate DEZEVOZ.CFG!  Run CONFIG.EXE to create a new one.");
     },
     [](const StagedDoor& s) {
       return "no DEZEVOZ.CFG (" + s.dir.File("DEZEVOZ.CFG") +
              ": No such file or directory); create one with: dezevoz-config init " +
              WithoutSlash(s.dir);
     }},
    {"wrong_version",
     [](StagedDoor& s) { s.dir.Write("DEZEVOZ.CFG", std::string(254, '\0')); },
     [](const VtScreen& screen) {
       EXPECT_EQ(screen.Row(1), "ERROR!  An invalid version of DEZEVOZ.CFG is begin used!");
       EXPECT_EQ(screen.Row(2), "");
       EXPECT_EQ(screen.Row(3), "Please run CONFIG.EXE to upgrade to v0.05.");
     },
     [](const StagedDoor& s) {
       return s.dir.File("DEZEVOZ.CFG") +
              " is not a configuration of version 0.05 (254 bytes, format byte 0; it takes 255 "
              "bytes and format byte 0); write a new one with: dezevoz-config init --force " +
              s.dir.File("DEZEVOZ.CFG");
     }},
    {"fatal_error",
     [](StagedDoor& s) { std::filesystem::create_directory(s.dir.File("DEZEVOZ.DAT")); },
     [](const VtScreen& screen) {
       EXPECT_TRUE(screen.Row(1).starts_with("Runtime Error (")) << screen.Text();
       EXPECT_TRUE(screen.Row(2).starts_with("Address = ")) << screen.Text();
     },
     [](const StagedDoor& s) {
       const std::string dat = s.dir.File("DEZEVOZ.DAT");
       return ": could not read " + dat + ": Is a directory; remove the directory that stands at " +
              dat;
     }},
};

class FailureUnderLTest : public ::testing::TestWithParam<LocalFailure> {};

TEST_P(FailureUnderLTest, LeavesTheMessageOnTheSysopsTerminalAndTheLineBelowIt) {
  const LocalFailure& f = GetParam();
  StagedDoor staged;
  f.plant(staged);
  SystemLogListener log(staged.dir.File("log.sock"));
  ASSERT_TRUE(log.bound());
  PtyProcess::Options o = staged.Options({"/L"});
  o.env = {log.env()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  const std::string& out = door.output();
  f.expect_picture(ScreenOf(PictureOnly(out)));
  const std::string wanted = f.trace(staged);
  const size_t at = out.find("dezevoz: node 1: ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string shown = out.substr(at, out.find("\r\n", at) - at);
  EXPECT_NE(shown.find(wanted), std::string::npos) << shown << "\nwanted: " << wanted;
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  ExpectSystemLogLine(messages[0], door.pid(), shown.substr(std::strlen("dezevoz: ")));
  std::filesystem::remove(staged.dir.File("DEZEVOZ.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureUnderLTest, ::testing::ValuesIn(kLocalFailures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The bulletin's header is missing: the caller sees the prescribed message
// and the pause, and the system log already has the line while the door
// waits there.
TEST(FailureTraceTest, AMissingHeaderUnderXIsNamedInTheSystemLogBeforeThePause) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM1:"));
  std::filesystem::remove(staged.dir.File("DEZEVOZ.HDR"));
  SystemLogListener log(staged.dir.File("log.sock"));
  ASSERT_TRUE(log.bound());
  PtyProcess::Options o = staged.Options({"/X"});
  o.env = {log.env()};
  PtyProcess door(o);
  ASSERT_TRUE(door.ReadUntil([](const std::string& out) {
    return ScreenOf(out, false).Contains("Unable To Find DEZEVOZ.HDR!");
  })) << ScreenOf(door.output(), false).Text();
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  ExpectSystemLogLine(messages[0], door.pid(),
                      "node 1: no DEZEVOZ.HDR in " + WithoutSlash(staged.dir) +
                          "; write a sample with: dezevoz-config init " +
                          WithoutSlash(staged.dir) + " (it keeps the files that are there)");
  door.Write("\r");
  EXPECT_EQ(door.Wait(), 0);
}

// A fatal error under /X with standard error apart from the caller's line
// (the BBS's own log): the same line there, none on the caller's screen.
TEST(FailureTraceTest, AFatalErrorUnderXGoesToStandardErrorWhenThatIsNotTheCallersLine) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM1:"));
  std::filesystem::create_directory(staged.dir.File("DEZEVOZ.DAT"));
  SystemLogListener log(staged.dir.File("log.sock"));
  PtyProcess::Options o = staged.Options({"/X"});
  o.env = {log.env()};
  o.stderr_file = staged.dir.File("stderr.txt");
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string err = staged.dir.Read("stderr.txt");
  ASSERT_TRUE(err.starts_with("dezevoz: node 1: run-time error ")) << err;
  ASSERT_TRUE(err.ends_with("\n")) << err;
  ExpectSystemLogLine(messages[0], door.pid(), err.substr(9, err.size() - 10));
  EXPECT_EQ(door.output().find("dezevoz: node"), std::string::npos) << door.output();
  std::filesystem::remove(staged.dir.File("DEZEVOZ.DAT"));
}

// ---- the activity log ----

// The log as one text: its continuation lines joined to the line they go on.
std::string Unwrapped(std::string log) {
  const std::string continued = "\r\n" + std::string(18, ' ');
  for (size_t at; (at = log.find(continued)) != std::string::npos;) log.erase(at, continued.size());
  return log;
}

// Once the configuration has named the log, a failure that ends the visit
// leaves its line there too, the same line the system log has, as an entry
// of the log's own form.
struct LoggedFailure {
  const char* name;
  std::function<void(StagedDoor&)> plant;
  bool waits;  // at a pause the caller must answer
};

const LoggedFailure kLoggedFailures[] = {
    {"no_drop_file", [](StagedDoor&) {}, false},
    {"no_header",
     [](StagedDoor& s) {
       s.dir.Write("DOOR.SYS", DoorSys("COM1:"));
       std::filesystem::remove(s.dir.File("DEZEVOZ.HDR"));
     },
     true},
    {"no_footer",
     [](StagedDoor& s) {
       s.dir.Write("DOOR.SYS", DoorSys("COM1:"));
       std::filesystem::remove(s.dir.File("DEZEVOZ.FTR"));
     },
     true},
};

class FailureInTheLogTest : public ::testing::TestWithParam<LoggedFailure> {};

TEST_P(FailureInTheLogTest, IsTheSystemLogsLineAsALogEntry) {
  const LoggedFailure& f = GetParam();
  StagedDoor staged;
  f.plant(staged);
  SystemLogListener log(staged.dir.File("log.sock"));
  ASSERT_TRUE(log.bound());
  PtyProcess::Options o = staged.Options({"/X"});
  o.env = {log.env()};
  PtyProcess door(o);
  if (f.waits) {
    ASSERT_TRUE(door.ReadUntil([](const std::string& out) {
      return ScreenOf(out, false).Contains("Unable To Find");
    })) << ScreenOf(door.output(), false).Text();
    door.Write("\r");
  }
  EXPECT_EQ(door.Wait(), 0);
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  const size_t at = messages[0].find(": node 1: ");
  ASSERT_NE(at, std::string::npos) << messages[0];
  const std::string line = messages[0].substr(at + 2);
  const std::string entries = Unwrapped(staged.dir.Read("DEZEVOZ.LOG"));
  // date, time and the log's dot, then the line; an empty line follows where
  // the visit ends there, the exit entry where it had begun.
  const std::string dot = "\xF9";
  const size_t entry = entries.find(" " + dot + line + "\r\n");
  ASSERT_NE(entry, std::string::npos) << entries << "\nwanted: " << line;
  const std::string after = entries.substr(entry + line.size() + 4);
  if (f.waits) {
    EXPECT_NE(after.find(dot + "Zaphod Beeblebrox exited DezEvoz.\r\n\r\n"), std::string::npos)
        << after;
  } else {
    EXPECT_EQ(after, "\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureInTheLogTest, ::testing::ValuesIn(kLoggedFailures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Before a configuration is read there is no log to write: none is made.
TEST(FailureTraceTest, AMissingConfigurationMakesNoLog) {
  StagedDoor staged;
  std::filesystem::remove(staged.dir.File("DEZEVOZ.CFG"));
  staged.dir.Write("DOOR.SYS", DoorSys("COM1:"));
  SystemLogListener log(staged.dir.File("log.sock"));
  PtyProcess::Options o = staged.Options({"/X"});
  o.env = {log.env()};
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(log.Messages().size(), 1u);
  EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.LOG"));
}

// ---- a door directory whose name holds control bytes ----

// Only CR LF ends a line; nothing else below 32 (nor DEL) is in the text.
void ExpectNoControlBytes(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    EXPECT_TRUE(b >= 32 && b != 127) << "byte " << int(b) << " at " << i << " in\n" << text;
  }
}

// Whoever made the directory chose its name: a line break and an escape
// sequence in it reach neither the SysOp's terminal through standard error
// nor the system log, and start no line of their own in the activity log.
TEST(FailureTraceTest, ControlBytesInTheDoorDirectorysNameAreEscapedEverywhere) {
  StagedDoor staged;
  const std::string dir = staged.dir.File("d\n\x1b[2J") + "/";
  const std::string shown = staged.dir.path() + "d\\x0a\\x1b[2J/";
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  for (const char* name : {"dezevoz", "DEZEVOZ.HDR", "DEZEVOZ.FTR"})
    std::filesystem::rename(staged.dir.File(name), dir + name);
  setup::DoorConfig config;
  config.SysopName = "Test Sysop";
  config.BbsName = "Test BBS";
  config.LogFileName = dir + "DEZEVOZ.LOG";
  config.BulletinBaseName = dir + "NOTE";
  ASSERT_LE(config.LogFileName.size(), 60u);
  TempDir(dir).Write("DEZEVOZ.CFG", setup::EncodeConfigRecord(config));
  TempDir(dir).Write("DOOR.SYS", DoorSys("COM1:"));
  std::filesystem::create_directory(dir + "DEZEVOZ.DAT");
  SystemLogListener log(staged.dir.File("log.sock"));
  PtyProcess::Options o;
  o.program = dir + "dezevoz";
  o.args = {"/X"};
  o.cwd = dir;
  o.env = {log.env()};
  o.stderr_file = staged.dir.File("stderr.txt");
  PtyProcess door(o);
  EXPECT_EQ(door.Wait(), 0);

  const std::string err = staged.dir.Read("stderr.txt");
  ASSERT_TRUE(err.ends_with("\n")) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  ExpectNoControlBytes(err.substr(0, err.size() - 1));
  EXPECT_NE(err.find("could not read " + shown + "DEZEVOZ.DAT: Is a directory"), std::string::npos)
      << err;
  const auto messages = log.Messages();
  ASSERT_EQ(messages.size(), 1u);
  ExpectNoControlBytes(messages[0]);
  EXPECT_TRUE(messages[0].ends_with(err.substr(std::strlen("dezevoz: "), err.size() - 10)))
      << messages[0];
  const std::string entries = TempDir(dir).Read("DEZEVOZ.LOG");
  ExpectNoControlBytes(entries);
  EXPECT_NE(Unwrapped(entries).find("Could not read " + shown + "DEZEVOZ.DAT: Is a directory."),
            std::string::npos)
      << entries;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace test
