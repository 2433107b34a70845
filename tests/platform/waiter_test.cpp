// SPDX-License-Identifier: MIT
#include "platform/waiter.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/syscall.h"
#include "platform/tty.h"

namespace {

using platform::PollWaiter;

// Real waits on a real clock: the bounds are generous so a loaded machine
// passes; what is checked is that a wait ends early for the right reason.
class PollWaiterTest : public ::testing::Test {
 protected:
  PollWaiterTest() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~PollWaiterTest() override {
    close(fds[0]);
    close(fds[1]);
  }
  int64_t Elapsed(int64_t since) const { return clock.MonotonicMs() - since; }
  platform::SystemClock clock;
  PollWaiter waiter;
  int fds[2];
};

TEST_F(PollWaiterTest, ReturnsWhenADescriptorIsReadable) {
  waiter.AddSource({[this] { return fds[0]; }, nullptr, nullptr});
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  int64_t t0 = clock.MonotonicMs();
  waiter.WaitForInput(20000);
  EXPECT_LT(Elapsed(t0), 10000);
}

TEST_F(PollWaiterTest, ReturnsAtOnceWhenInputIsBuffered) {
  // Nothing is written to the pipe, so only the second callback can end this wait.
  waiter.AddSource({[this] { return fds[0]; }, [] { return true; }, nullptr});
  int64_t t0 = clock.MonotonicMs();
  waiter.WaitForInput(20000);
  EXPECT_LT(Elapsed(t0), 10000);
}

TEST_F(PollWaiterTest, ASourceDeadlineShortensTheWait) {
  platform::TtyKeyboard kb(fds[0], clock);
  waiter.AddSource(kb.WaitSource());
  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  waiter.WaitForInput(0);
  EXPECT_FALSE(kb.KeyPressed());  // the Esc is read and waits for its silence
  int64_t t0 = clock.MonotonicMs();
  // The pipe is empty again, so the keyboard's 50 ms Esc deadline is what ends the wait. The loop
  // below allows for a wait that returns slightly before the Esc counts as a key.
  waiter.WaitForInput(20000);
  EXPECT_LT(Elapsed(t0), 10000);
  while (!kb.KeyPressed()) waiter.WaitForInput(20000);
  EXPECT_EQ(kb.ReadKey(), 27);
}

TEST_F(PollWaiterTest, TimesOutWithNothingToRead) {
  // A deadline of -1 means none and must not be taken for one that has already passed.
  waiter.AddSource({[this] { return fds[0]; }, [] { return false; }, [] { return -1; }});
  int64_t t0 = clock.MonotonicMs();
  waiter.WaitForInput(30);
  EXPECT_GE(Elapsed(t0), 29);
}

// The source is both readable and buffered, and either would end WaitForInput at once; Sleep must
// heed neither.
TEST_F(PollWaiterTest, SleepLastsTheWholeTimeWhateverArrives) {
  waiter.AddSource({[this] { return fds[0]; }, [] { return true; }, nullptr});
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  int64_t t0 = clock.MonotonicMs();
  waiter.Sleep(40);
  EXPECT_GE(Elapsed(t0), 40);
}

// A signal ends a pause and a wait for room on a full descriptor at once,
// whether it came before the wait began or during it, so that the door can
// act on it; once it has been taken they last as long as they should again.
TEST_F(PollWaiterTest, ASignalEndsAPauseAndAWaitForRoom) {
  platform::SignalWatch watch;
  watch.Install();
  watch.Take();
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string block(65536, 'x');
  while (write(fds[1], block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);

  platform::SignalWatch::Raise(SIGTERM);
  int64_t t0 = clock.MonotonicMs();
  waiter.Sleep(20000);
  EXPECT_EQ(platform::WaitWritable(fds[1], 20000), platform::WriteReadiness::kInterrupted);
  errno = 0;
  EXPECT_FALSE(platform::sys::WriteAll(fds[1], "more"));
  EXPECT_EQ(errno, EINTR);
  EXPECT_LT(Elapsed(t0), 10000);
  EXPECT_EQ(watch.Take(), SIGTERM);
  EXPECT_EQ(platform::WaitWritable(fds[1], 30), platform::WriteReadiness::kTimedOut);
  t0 = clock.MonotonicMs();
  waiter.Sleep(30);
  EXPECT_GE(Elapsed(t0), 30);

  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "a pause" : "a wait for room");
    std::thread later([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      platform::SignalWatch::Raise(SIGHUP);
    });
    t0 = clock.MonotonicMs();
    if (pause) {
      waiter.Sleep(20000);
    } else {
      EXPECT_EQ(platform::WaitWritable(fds[1], 20000), platform::WriteReadiness::kInterrupted);
    }
    EXPECT_LT(Elapsed(t0), 10000);
    later.join();
    EXPECT_EQ(watch.Take(), SIGHUP);
  }
}

}  // namespace
