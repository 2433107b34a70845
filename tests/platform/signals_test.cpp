// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

using platform::SignalWatch;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

class SignalWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    watch.Install();
    watch.Take();
  }
  // The setting is static and outlives the watch, so it is put back for the next test.
  void TearDown() override { SignalWatch::SetInterruptEnds(true); }
  SignalWatch watch;
};

TEST_F(SignalWatchTest, ASignalIsRecordedAndWakesThePipe) {
  ASSERT_GE(watch.PollFd(), 0);
  EXPECT_FALSE(Readable(watch.PollFd()));
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(Readable(watch.PollFd()));
  EXPECT_EQ(watch.Take(), SIGTERM);
  EXPECT_FALSE(Readable(watch.PollFd()));
  EXPECT_EQ(watch.Take(), 0);
}

TEST_F(SignalWatchTest, TheFirstSignalCounts) {
  raise(SIGHUP);
  raise(SIGTERM);
  SignalWatch::Raise(SIGINT);
  EXPECT_EQ(watch.Take(), SIGHUP);
  EXPECT_EQ(watch.Take(), 0);
}

TEST_F(SignalWatchTest, ABrokenPipeReachesTheWriterAsEpipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With no reader left, the write raises SIGPIPE, whose default action would end the process
  // before write could return EPIPE.
  close(fds[0]);
  errno = 0;
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  EXPECT_EQ(watch.Take(), SIGPIPE);
}

TEST_F(SignalWatchTest, InterruptCanBeIgnored) {
  SignalWatch::SetInterruptEnds(false);
  raise(SIGINT);
  EXPECT_EQ(watch.Take(), 0);
  SignalWatch::SetInterruptEnds(true);
  raise(SIGINT);
  EXPECT_EQ(watch.Take(), SIGINT);
}

}  // namespace
