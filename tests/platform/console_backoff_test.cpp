// SPDX-License-Identifier: MIT
// A door out of descriptors must not spin on a SysOp's queued connection: the
// listening socket stays readable while accept() fails, so it is left alone
// for a while.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/console_socket.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SysopConsoleBackoffTest, OutOfDescriptorsTheListeningSocketIsLeftAloneForAWhile) {
  test::TempDir dir;
  test::FakeClock clock;
  platform::SysopConsole sysop(clock, platform::CurrentUserId());
  std::string error;
  ASSERT_EQ(sysop.Open(dir.path(), 1, error), platform::ConsoleListener::Result::kListening)
      << error;
  // One look with descriptors to spare first: the sanitizers' type checks
  // need a descriptor the first time they meet a virtual call.
  sysop.KeyPressed();
  const int client = platform::ConnectConsole(dir.path() + "DEZEVOZ.N1.SCK");
  ASSERT_GE(client, 0);

  // Use up every descriptor the process may have.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> filler;
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Copies of the test's own connection: standard input may be closed.
  for (int fd; (fd = ::dup(client)) >= 0;) filler.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  sysop.KeyPressed();  // looks at the socket; accept() fails
  auto source = sysop.ListenSource();
  EXPECT_EQ(source.fd(), -1);
  EXPECT_GT(source.deadline_ms(), 0);

  for (int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  clock.Advance(1001);
  EXPECT_GE(source.fd(), 0);
  sysop.KeyPressed();
  EXPECT_TRUE(sysop.Attached());
  ::close(client);
}

}  // namespace
