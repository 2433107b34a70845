// SPDX-License-Identifier: MIT
// The door is stopped (SIGTERM, SIGHUP, SIGINT) while the caller's line
// takes nothing: a host that accepts the connection and never reads, in the
// middle of a large opening screen. The end still comes within the short
// close limit, not the stall limit a running visit allows, and is a whole
// end: the exit logged, the node's flag and console socket removed. A
// supervisor that kills a door a few seconds after asking it to stop then
// finds it gone.
#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/transport_helpers.h"
#include "tests/support/door_sys.h"

namespace test {
namespace {

using namespace std::chrono_literals;

constexpr char kLogoStart[] = "LOGO-START";

// Whether the bytes waiting for the caller, unread, hold text.
bool Waiting(int fd, std::string_view text) {
  std::string buf(64 * 1024, '\0');
  const ssize_t n = recv(fd, buf.data(), buf.size(), MSG_PEEK | MSG_DONTWAIT);
  return n > 0 && Contains(std::string_view(buf.data(), static_cast<size_t>(n)), text);
}

struct StopCase {
  const char* name;
  int sig;
  const char* logged;  // what the log says of the end before the exit
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class StopWithAFullLineTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopWithAFullLineTest, EndsWithinTheCloseLimitAndCleansUp) {
  StagedDoor staged;
  staged.dir.Write("DOOR.SYS", DoorSys("COM0:"));
  // Far more than the line and the door's buffer hold together.
  staged.dir.Write("LOGO.ANS", kLogoStart + std::string(1024 * 1024, 'x'));
  auto [door_end, host_end] = SocketPair();
  // The host's side holds as little as the system allows, so the door's
  // own buffer is what is left when it is stopped.
  const int small = 1;
  ASSERT_EQ(setsockopt(door_end.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  // Headless, as a host daemon starts it (SIGINT ends it then too).
  Launch launch;
  launch.program = staged.door();
  launch.args = {"/I" + std::to_string(door_end.get())};
  launch.cwd = staged.dir.path();
  launch.keep_fds = {door_end.get()};
  DoorProcess door(launch);
  door_end.Reset();

  const auto deadline = Clock::now() + 20s;
  while (!Waiting(host_end.get(), kLogoStart) && !door.Poll() && Clock::now() < deadline)
    Pump({}, 10);
  ASSERT_TRUE(Waiting(host_end.get(), kLogoStart)) << "the opening screen never began";
  ASSERT_TRUE(staged.dir.Exists("INUSE.FLG"));

  const StopCase& c = GetParam();
  const auto stopped = Clock::now();
  ASSERT_EQ(kill(door.pid(), c.sig), 0);
  // About the close limit (2 s); the stall limit would be 30 s.
  EXPECT_EQ(door.Wait(8s, {}), 0);
  if (door.ended_at())
    RecordProperty("stop_to_exit_ms", static_cast<int>((*door.ended_at() - stopped) / 1ms));

  const std::string log = staged.dir.Read("DEZEVOZ.LOG");
  const size_t end = log.find(c.logged);
  const size_t exit = log.find("Zaphod Beeblebrox exited DezEvoz.");
  EXPECT_NE(end, std::string::npos) << log;
  EXPECT_NE(exit, std::string::npos) << log;
  EXPECT_LT(end, exit) << log;
  EXPECT_FALSE(staged.dir.Exists("INUSE.FLG"));
  EXPECT_FALSE(staged.dir.Exists("DEZEVOZ.N1.SCK"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopWithAFullLineTest,
    ::testing::Values(StopCase{"Sigterm", SIGTERM, "Door stopped by the system (SIGTERM)."},
                      StopCase{"Sighup", SIGHUP, "Lost carrier."},
                      StopCase{"Sigint", SIGINT, "Door stopped by the system (SIGINT)."}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace test
