// SPDX-License-Identifier: MIT
// tools/telnet-door.sh as the README gives it: the script in one terminal,
// Debian's telnet client in another, and the caller reaches the menu of the
// door directory that init made.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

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

TEST(TelnetDoorScript, ACallerOnTelnetReachesTheMenuAndLeaves) {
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
  s.args = {std::string(DEZEVOZ_TEST_DATA) + "/../../tools/telnet-door.sh", dir,
            std::to_string(port)};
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

}  // namespace
}  // namespace test
