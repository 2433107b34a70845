// SPDX-License-Identifier: MIT
// The line the door is told of cannot carry a visit: a line switch without
// its value, a descriptor that is not the caller's connection, a host whose
// queue keeps the connect waiting when the door is stopped. The SysOp reads
// why on the console, in the log and in the system log; no visit begins (no
// entry, no exit, no lost carrier in the log) and the door ends with the
// code of a line that does not open.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"
#include "tests/support/door_sys.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// The log wraps long messages: blanks and line breaks are left out of the
// comparison.
std::string Squeezed(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
  return text;
}

// What a failure to open the caller's line leaves in the log: the reason,
// the failure box's line, and nothing of a visit.
void ExpectNoVisitBegan(const std::string& log_text, const std::string& reason) {
  const std::string log = Squeezed(log_text);
  const size_t said = log.find(Squeezed(reason));
  const size_t box = log.find(Squeezed("FOSSIL initialisation failure.  Terminating program."));
  EXPECT_NE(said, std::string::npos) << log_text;
  EXPECT_NE(box, std::string::npos) << log_text;
  EXPECT_LT(said, box) << log_text;
  for (const char* visit : {"enteredDezEvoz", "exitedDezEvoz", "Lostcarrier.", "Doorstopped"})
    EXPECT_EQ(log.find(visit), std::string::npos) << visit << " in\n" << log_text;
}

// The system log's line for it: the reason as the line's description.
void ExpectTraced(SystemLogListener& syslog, std::string reason) {
  if (reason.ends_with(".")) reason.pop_back();
  const auto messages = syslog.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("node 1: cannot open the caller's line (" + reason + ")"),
            std::string::npos)
      << messages[0];
}

// The door on the SysOp's terminal with args; its exit code once it ended.
struct FailedStart {
  std::optional<int> exit_code;
  std::string screen;  // what the SysOp's terminal was sent
};
FailedStart StartWithout(const StagedDoor& staged, const SystemLogListener& syslog,
                         const std::vector<std::string>& args, const std::vector<int>& keep = {}) {
  PtyProcess::Options o = staged.Options(args);
  o.env = {syslog.env()};
  o.keep_fds = keep;
  PtyProcess door(o);
  FailedStart f;
  f.exit_code = door.Wait();
  f.screen = door.output();
  return f;
}

// ---- /H, /I and /S without a value ----

struct SwitchCase {
  const char* name;
  const char* line_switch;
  const char* port_line;  // DOOR.SYS line 1: a local COM0: or a serial COM1:
  const char* reason;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr char kNoH[] = "/H names no descriptor; give the caller's socket as /H<n>.";
constexpr char kNoI[] = "/I names no descriptor; give the caller's socket as /I<n>.";
constexpr char kNoS[] = "/S names no port; give it as /S<port> or /S<address>:<port>.";

const SwitchCase kSwitches[] = {
    {"EmptyHostPortOnALocalNode", "/S", "COM0:", kNoS},
    {"EmptyHostPortOnASerialNode", "/S", "COM1:", kNoS},
    {"EmptyTelnetSocket", "/H", "COM0:", kNoH},
    {"TelnetSocketThatIsNoNumber", "/Hfd", "COM1:", kNoH},
    {"EmptyRawSocket", "/I", "COM1:", kNoI},
    {"RawSocketThatIsNoNumber", "/I5x", "COM0:", kNoI},
};

class LineSwitchWithoutAValueTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(LineSwitchWithoutAValueTest, IsAnErrorAndNoVisitBegins) {
  const SwitchCase& c = GetParam();
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys(c.port_line));
  SystemLogListener syslog(staged.dir.File("log.sock"));
  ASSERT_TRUE(syslog.bound());
  const FailedStart f = StartWithout(staged, syslog, {c.line_switch});
  EXPECT_EQ(f.exit_code, 1);
  const std::string screen = ScreenOf(PictureOnly(f.screen)).Text();
  const size_t said = screen.find(c.reason);
  const size_t box = screen.find("Unable to initialise the FOSSIL driver.");
  EXPECT_NE(said, std::string::npos) << screen;
  EXPECT_LT(said, box) << screen;
  ExpectNoVisitBegan(staged.dir.Read("DEZEVOZ.LOG"), c.reason);
  ExpectTraced(syslog, c.reason);
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

INSTANTIATE_TEST_SUITE_P(Switches, LineSwitchWithoutAValueTest, ::testing::ValuesIn(kSwitches),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a descriptor that is not the caller's connection ----

struct SocketCase {
  const char* name;
  std::function<Fd()> make;
  const char* fault;
  // How the BBS names it: "/H", "/I", or "" for DOOR32.SYS comm type 2.
  const char* handed_as;
};

void PrintTo(const SocketCase& c, std::ostream* os) {
  *os << c.name;
}

Fd Listening() {
  uint16_t port = 0;
  return ListenOnLoopback(port);
}

const SocketCase kSockets[] = {
    {"ListeningSocketAsRaw", Listening, "it is a listening socket", "/I"},
    {"ListeningSocketAsTelnet", Listening, "it is a listening socket", "/H"},
    {"UnconnectedSocketInDoor32", [] { return Fd(::socket(AF_INET, SOCK_STREAM, 0)); },
     "it is a socket that is not connected", ""},
    {"DatagramSocketAsTelnet", [] { return Fd(::socket(AF_INET, SOCK_DGRAM, 0)); },
     "it is a datagram socket", "/H"},
    {"PipeAsRaw", [] { return Pipe().first; }, "it is not a socket", "/I"},
};

class HandedOverSocketTest : public ::testing::TestWithParam<SocketCase> {};

TEST_P(HandedOverSocketTest, ThatIsNotTheCallersConnectionIsAFaultOfTheBbs) {
  const SocketCase& c = GetParam();
  StagedDoor staged;
  const Fd fd = c.make();
  ASSERT_GT(fd.get(), 2);
  // Handed over as a BBS hands it: open across the door's exec.
  ASSERT_EQ(::fcntl(fd.get(), F_SETFD, 0), 0);
  std::vector<std::string> args;
  if (*c.handed_as != '\0') {
    staged.dir.Write("DOOR.SYS", DoorSys("COM0:"));
    args.push_back(c.handed_as + std::to_string(fd.get()));
  } else {
    staged.dir.Write("DOOR32.SYS", Door32Sys(2, fd.get()));
  }
  SystemLogListener syslog(staged.dir.File("log.sock"));
  ASSERT_TRUE(syslog.bound());
  const FailedStart f = StartWithout(staged, syslog, args, {fd.get()});
  EXPECT_EQ(f.exit_code, 1);
  const std::string reason = "Descriptor " + std::to_string(fd.get()) +
                             " is not the caller's connection: " + c.fault +
                             "; the BBS must hand over the connected socket.";
  EXPECT_NE(Squeezed(ScreenOf(PictureOnly(f.screen)).Text()).find(Squeezed(reason)),
            std::string::npos)
      << ScreenOf(PictureOnly(f.screen)).Text();
  ExpectNoVisitBegan(staged.dir.Read("DEZEVOZ.LOG"), reason);
  ExpectTraced(syslog, reason);
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
}

INSTANTIATE_TEST_SUITE_P(Sockets, HandedOverSocketTest, ::testing::ValuesIn(kSockets),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a signal while the host keeps the connect waiting ----

// Whether a connection to the loopback port is waiting for the host's
// answer (SYN_SENT in the kernel's table).
bool ConnectWaitsOn(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  char remote[16];
  std::snprintf(remote, sizeof remote, ":%04X", port);
  std::string line;
  while (std::getline(table, line)) {
    // "sl local_address rem_address st ...": the remote address and state.
    std::istringstream fields(line);
    std::string slot, local, rem, state;
    fields >> slot >> local >> rem >> state;
    if (rem.ends_with(remote) && state == "02") return true;
  }
  return false;
}

struct StopCase {
  const char* name;
  int sig;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class HostConnectStoppedTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(HostConnectStoppedTest, ByASignalEndsAtOnceWithTheFailureCode) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM0:"));
  FullListener host = ListenWithAFullQueue();
  SystemLogListener syslog(staged.dir.File("log.sock"));
  ASSERT_TRUE(syslog.bound());
  // Headless, as a host daemon starts it: SIGINT ends it too.
  Launch launch;
  launch.program = staged.door();
  launch.args = {"/S" + std::to_string(host.port)};
  launch.cwd = staged.dir.path();
  launch.env = {syslog.env()};
  DoorProcess door(launch);
  const auto deadline = Clock::now() + 20s;
  while (!ConnectWaitsOn(host.port) && !door.Poll() && Clock::now() < deadline) Pump({}, 10);
  ASSERT_TRUE(ConnectWaitsOn(host.port)) << "the door's connect never began to wait";
  const auto stopped = Clock::now();
  kill(door.pid(), GetParam().sig);
  // The connect's own limit is 10 s; a stop ends it well before that.
  EXPECT_EQ(door.Wait(8s, {}), 1);
  if (door.ended_at())
    RecordProperty("stop_to_exit_ms", static_cast<int>((*door.ended_at() - stopped) / 1ms));
  const std::string reason =
      "Cannot connect to 127.0.0.1:" + std::to_string(host.port) + ": stopped by a signal.";
  ExpectNoVisitBegan(staged.dir.Read("DEZEVOZ.LOG"), reason);
  ExpectTraced(syslog, reason);
}

INSTANTIATE_TEST_SUITE_P(Signals, HostConnectStoppedTest,
                         ::testing::Values(StopCase{"Sigterm", SIGTERM}, StopCase{"Sighup", SIGHUP},
                                           StopCase{"Sigint", SIGINT}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace test
