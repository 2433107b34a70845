// SPDX-License-Identifier: MIT
// tools/telnet-door.sh as the README gives it: the script in one terminal,
// Debian's telnet client in another, and the caller reaches the menu of the
// door directory that init made.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace test {
namespace {

using namespace std::chrono_literals;

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  close(fd);
  return ntohs(addr.sin_port);
}

bool Shows(const std::string& out, const char* text) {
  return ScreenOf(out, false).Contains(text);
}

bool Contains(const std::string& out, const std::string& text) {
  return out.find(text) != std::string::npos;
}

bool HaveTelnetdAndSocat() {
  return std::filesystem::exists("/usr/sbin/telnetd") && std::filesystem::exists("/usr/bin/socat");
}

std::string Script() {
  return std::string(DEZEVOZ_TEST_DATA) + "/../../tools/telnet-door.sh";
}

// The local addresses of the sockets listening on TCP port `port`, as the
// kernel writes them in /proc/net/tcp and tcp6 (127.0.0.1 is 0100007F, ::1
// is 00000000000000000000000001000000, every address is all zeros).
std::set<std::string> ListeningOn(int port) {
  char hex_port[8];
  std::snprintf(hex_port, sizeof hex_port, "%04X", port);
  std::set<std::string> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = local.find(':');
      if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == hex_port)
        found.insert(local.substr(0, colon));
    }
  }
  return found;
}

bool HasLoopbackIpv6() {
  std::ifstream in("/proc/net/if_inet6");
  std::string address;
  while (in >> address) {
    if (address == "00000000000000000000000000000001") return true;
    in.ignore(1000, '\n');
  }
  return false;
}

// The script started on a door directory that init made, with its own
// arguments before the directory and the port; what it listens on once all
// of `expected` is up, or anything else is (or when 60 s have passed).
struct ScriptRun {
  TempDir root;
  std::unique_ptr<PtyProcess> script;
  std::set<std::string> listening;

  ScriptRun(const std::vector<std::string>& options, int port,
            const std::set<std::string>& expected) {
    const std::string dir = root.File("note");
    EXPECT_EQ(RunConfigTool({"init", dir}), 0);
    PtyProcess::Options s;
    s.program = "/bin/sh";
    s.args = {Script()};
    s.args.insert(s.args.end(), options.begin(), options.end());
    s.args.push_back(dir);
    s.args.push_back(std::to_string(port));
    script = std::make_unique<PtyProcess>(s);
    EXPECT_TRUE(script->ReadUntilContains("call it with", 30s)) << script->output();
    // socat may not listen yet when the script has spoken.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto settled = [&] {
      listening = ListeningOn(port);
      return listening == expected ||
             !std::includes(expected.begin(), expected.end(), listening.begin(), listening.end());
    };
    while (!settled() && std::chrono::steady_clock::now() < deadline) script->ReadSome(50ms);
  }
  ~ScriptRun() {
    kill(-script->pid(), SIGTERM);
    EXPECT_TRUE(script->Wait(30s));
  }
};

TEST(TelnetDoorScriptTest, ACallerOnTelnetReachesTheMenuAndLeaves) {
  for (const char* program : {"/usr/sbin/telnetd", "/usr/bin/socat", "/usr/bin/inetutils-telnet"})
    if (!std::filesystem::exists(program))
      GTEST_SKIP() << "needs " << program
                   << " (Debian: apt-get install inetutils-telnetd socat inetutils-telnet)";
  TempDir root;
  const std::string dir = root.File("note");
  ASSERT_EQ(RunConfigTool({"init", dir}), 0);
  const int port = FreePort();
  ASSERT_GT(port, 0);

  PtyProcess::Options s;
  s.program = "/bin/sh";
  s.args = {Script(), dir, std::to_string(port)};
  auto script = std::make_unique<PtyProcess>(s);
  ASSERT_TRUE(script->ReadUntilContains("call it with", 30s)) << script->output();

  // socat may not listen yet when the script has spoken: the caller dials
  // again until the door answers.
  PtyProcess::Options t;
  t.program = "/usr/bin/inetutils-telnet";
  t.args = {"127.0.0.1", std::to_string(port)};
  std::unique_ptr<PtyProcess> caller;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool menu = false;
  while (!menu && std::chrono::steady_clock::now() < deadline) {
    caller = std::make_unique<PtyProcess>(t);
    menu = caller->ReadUntil(
        [](const std::string& out) {
          return Shows(out, "Quit To BBS") || out.find("refused") != std::string::npos;
        },
        30s) &&
           Shows(caller->output(), "Quit To BBS");
    if (!menu) caller->Wait(5s);
  }
  ASSERT_TRUE(menu) << ScreenOf(caller->output(), false).Text() << "\nscript:\n"
                    << script->output();
  caller->Write("\x1b");
  ASSERT_TRUE(caller->ReadUntil([](const std::string& out) { return Shows(out, "Are You Sure?"); }));
  caller->Write("y");
  EXPECT_TRUE(caller->ReadUntil(
      [](const std::string& out) { return Shows(out, "Returning To"); }, 30s))
      << ScreenOf(caller->output(), false).Text();
  EXPECT_TRUE(caller->Wait(30s));
  EXPECT_NE(root.Read("note/DEZEVOZ.LOG").find("Test Caller entered DezEvoz."), std::string::npos);

  // The script, socat and what they started share the script's terminal's
  // process group.
  kill(-script->pid(), SIGTERM);
  EXPECT_TRUE(script->Wait(30s));
}

// Whoever connects gets a caller's session without a password: by default
// the script offers it to this machine alone.
TEST(TelnetDoorScriptTest, ListensOnTheLoopbackAddressesOnly) {
  if (!HaveTelnetdAndSocat()) GTEST_SKIP() << "needs inetutils-telnetd and socat";
  const int port = FreePort();
  ASSERT_GT(port, 0);
  std::set<std::string> loopback = {"0100007F"};
  if (HasLoopbackIpv6()) loopback.insert("00000000000000000000000001000000");
  ScriptRun run({}, port, loopback);
  EXPECT_EQ(run.listening, loopback) << run.script->output();
  EXPECT_TRUE(Contains(run.script->output(), "call it with: telnet localhost " +
                                                 std::to_string(port)))
      << run.script->output();
}

TEST(TelnetDoorScriptTest, AnAddressGivenIsTheOnlyOneListenedOn) {
  if (!HaveTelnetdAndSocat()) GTEST_SKIP() << "needs inetutils-telnetd and socat";
  struct Case {
    std::vector<std::string> options;
    const char* listening;
  };
  std::vector<Case> cases = {{{"--address", "127.0.0.2"}, "0200007F"},
                             {{"--address=127.0.0.3"}, "0300007F"}};
  if (HasLoopbackIpv6()) cases.push_back({{"--address", "::1"}, "00000000000000000000000001000000"});
  for (const Case& c : cases) {
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const std::set<std::string> expected = {c.listening};
    ScriptRun run(c.options, port, expected);
    EXPECT_EQ(run.listening, expected)
        << c.options.back() << "\n" << run.script->output();
  }
}

TEST(TelnetDoorScriptTest, HelpPrintsTheUsageAndMistakesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"--help"}, 0, "--address ADDRESS"},
      {{"-h"}, 0, "Without --address it listens on 127.0.0.1 and ::1 only"},
      {{}, 2, "usage: telnet-door.sh [--address ADDRESS] DOOR-DIRECTORY [PORT]"},
      {{"--bogus", "/tmp"}, 2, "telnet-door.sh: unknown option --bogus"},
      {{"--address"}, 2, "--address needs an address"},
      {{"/no/such/directory"}, 2, "/no/such/directory is not a directory"},
      {{"/tmp", "http"}, 2, "http is not a port number"},
      {{"/tmp", "70000"}, 2, "70000 is not a port number"},
      {{"--address", "evil.example", "/tmp"}, 2, "evil.example is not an IPv4 or IPv6 address"},
  };
  for (const Case& c : cases) {
    PtyProcess::Options s;
    s.program = "/bin/sh";
    s.args = {Script()};
    s.args.insert(s.args.end(), c.args.begin(), c.args.end());
    PtyProcess script(s);
    EXPECT_EQ(script.Wait(30s), c.status) << script.output();
    EXPECT_TRUE(Contains(script.output(), c.says)) << script.output();
  }
}

// Every option of the usage text is in the manual page and the README.
TEST(TelnetDoorScriptTest, EveryOptionOfTheUsageIsInTheManualAndTheReadme) {
  PtyProcess::Options s;
  s.program = "/bin/sh";
  s.args = {Script(), "--help"};
  PtyProcess script(s);
  ASSERT_EQ(script.Wait(30s), 0);
  const std::string manual = TestData("../../docs/dezevoz-telnet-door.1");
  const std::string readme = TestData("../../README.md");
  ASSERT_FALSE(manual.empty());
  std::istringstream usage(script.output());
  std::string line;
  int options = 0;
  // Option lines: "  --address ADDRESS   ...", "  -h, --help   ...".
  while (std::getline(usage, line)) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    std::string option;
    while (words >> option && option[0] == '-') {
      if (option.back() == ',') option.pop_back();
      ++options;
      // The manual writes each "-" as "\-".
      std::string roff;
      for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_TRUE(Contains(manual, roff)) << option << " is not in docs/dezevoz-telnet-door.1";
      EXPECT_TRUE(Contains(readme, "`" + option)) << option << " is not in the README";
    }
  }
  EXPECT_GT(options, 0) << script.output();
}

}  // namespace
}  // namespace test
