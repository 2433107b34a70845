// SPDX-License-Identifier: MIT
// The last bytes of a run reach the other side before the line goes: where
// the kernel counts what the other side has not taken yet (a socket, a pipe)
// the driver waits for that count to reach zero; on a pty, where nothing
// counts it, it lingers briefly after its last write. A hang-up or a signal
// ends either wait at once.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "comm/stdio_driver.h"
#include "tests/comm/fd_helpers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Fd;

// A wait no test may come near: a return well before it was ended early.
constexpr int kForeverMs = 120000;
constexpr auto kEndedEarly = 30s;

// One kind of line: the door's descriptors and the other side's end.
struct Line {
  Fd door_in;
  Fd door_out;
  Fd other;  // reads what the door writes; closing it hangs up
  Fd keep;   // held open for the length of the test (a pipe's input writer)
};

Line PtyLine() {
  test::PtyPair p = test::OpenPty();
  Line l;
  l.door_in = Fd(dup(p.slave.get()));
  l.door_out = std::move(p.slave);
  l.other = std::move(p.master);
  return l;
}

Line SocketLine() {
  auto [door, other] = test::SocketPair();
  Line l;
  l.door_in = Fd(dup(door.get()));
  l.door_out = std::move(door);
  l.other = std::move(other);
  return l;
}

Line PipeLine() {
  auto [in_read, in_write] = test::Pipe();
  auto [out_read, out_write] = test::Pipe();
  Line l;
  l.door_in = std::move(in_read);
  l.door_out = std::move(out_write);
  l.other = std::move(out_read);
  // The input's writer stays open so that the input does not end.
  l.keep = std::move(in_write);
  return l;
}

struct LineCase {
  const char* name;
  Line (*make)();
  bool counted;  // the kernel tells what the other side has not read
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

const LineCase kLines[] = {
    {"Pty", PtyLine, false},
    {"SocketPair", SocketLine, true},
    {"Pipe", PipeLine, true},
};

// The driver on the line, every end-of-run wait as long as forever unless
// the test says otherwise: what ends a wait early is what the test shows.
std::unique_ptr<comm::StdioDriver> Open(const Line& l) {
  auto d = std::make_unique<comm::StdioDriver>(false, l.door_in.get(), l.door_out.get());
  if (!d->Open()) ADD_FAILURE() << "no line";
  d->SetStallLimitMs(kForeverMs);
  d->SetCloseStallLimitMs(kForeverMs);
  d->SetLingerMs(kForeverMs);
  return d;
}

std::chrono::milliseconds MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Ends the run the way the door ends a visit: the goodbye, then the line
// is let go. How long that took.
std::chrono::milliseconds SayGoodbye(comm::FdDriver& d, const std::string& bytes) {
  const auto start = Clock::now();
  d.SendBlock(bytes);
  d.SetDtr(false);
  return MsSince(start);
}

// The same through the end of the run alone (no hang-up asked for).
std::chrono::milliseconds SayGoodbyeAndClose(comm::FdDriver& d, const std::string& bytes) {
  const auto start = Clock::now();
  d.SendBlock(bytes);
  d.Close();
  return MsSince(start);
}

// Sends SIGUSR1 to a thread, again and again until stopped (a signal that
// came just before the wait began would not end it).
class Interrupter {
 public:
  explicit Interrupter(pthread_t target) : target_(target) {
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &old_);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        std::this_thread::sleep_for(100ms);
        if (!stop_.load()) pthread_kill(target_, SIGUSR1);
      }
    });
  }
  ~Interrupter() {
    stop_.store(true);
    thread_.join();
    sigaction(SIGUSR1, &old_, nullptr);
  }

 private:
  pthread_t target_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  struct sigaction old_ {};
};

class LastBytesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LastBytesTest, TheGoodbyeIsTakenBeforeTheLineGoes) {
  Line l = GetParam().make();
  auto d = Open(l);
  d->SetLingerMs(comm::FdDriver::kLingerMs);
  // The other side reads only after a while; the driver must still be
  // waiting then when the kernel can tell it is.
  std::atomic<int64_t> read_from_ms{0};
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(500ms);
    read_from_ms.store(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
    got = test::ReadBytes(l.other.get(), 7);
  });
  SayGoodbye(*d, "Goodbye");
  const int64_t done_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count();
  reader.join();
  EXPECT_EQ(got, "Goodbye");
  if (GetParam().counted) {
    EXPECT_GE(done_ms, read_from_ms.load()) << "the line went before the other side read";
  }
}

TEST_P(LastBytesTest, AHangUpEndsTheWaitAtOnce) {
  Line l = GetParam().make();
  auto d = Open(l);
  // The other side goes while the goodbye waits for it (or, on a slow
  // machine, just before: that must end the wait as well).
  std::thread hang_up([&] {
    std::this_thread::sleep_for(200ms);
    l.other.Reset();
  });
  const auto took = SayGoodbyeAndClose(*d, "Goodbye");
  hang_up.join();
  EXPECT_LT(took, kEndedEarly);
}

TEST_P(LastBytesTest, ASignalEndsTheWaitAtOnce) {
  Line l = GetParam().make();
  auto d = Open(l);
  // Nobody reads: only the signal can end the wait.
  std::chrono::milliseconds took{};
  {
    Interrupter interrupter(pthread_self());
    took = SayGoodbyeAndClose(*d, "Goodbye");
  }
  EXPECT_LT(took, kEndedEarly);
  EXPECT_FALSE(d->CarrierLost());
}

// Fills what the kernel holds for the other side until it takes no more, so
// that the driver's own output has nowhere to go.
void FillTheLine(const Line& l) {
  const int flags = fcntl(l.door_out.get(), F_GETFL);
  fcntl(l.door_out.get(), F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(4096, 'f');
  while (write(l.door_out.get(), chunk.data(), chunk.size()) > 0) {
  }
  fcntl(l.door_out.get(), F_SETFL, flags);
}

// The end of a run as the door goes through it after a signal or a lost
// carrier: the drain, the release, the close.
std::chrono::milliseconds EndQuickly(comm::FdDriver& d) {
  const auto start = Clock::now();
  d.EndQuickly();
  d.Drain();
  d.Release();
  d.Close();
  return MsSince(start);
}

constexpr int kQuickEndMs = 300;
// Far below what the stall limit of the test would allow the end, far above
// what a loaded machine adds to the quick end.
constexpr auto kQuickEndBound = 5s;

TEST_P(LastBytesTest, AfterASignalOrALostCarrierTheWholeEndTakesTheCloseLimit) {
  Line l = GetParam().make();
  auto d = Open(l);
  // While a visit runs a stall may last this long; the end may not.
  d->SetStallLimitMs(20000);
  d->SetCloseStallLimitMs(kQuickEndMs);
  FillTheLine(l);
  d->SendBlock(std::string(32 * 1024, 'x'));  // stays buffered: below the high-water mark
  const auto took = EndQuickly(*d);
  EXPECT_GE(took.count(), kQuickEndMs - 5);
  EXPECT_LT(took, kQuickEndBound);
  EXPECT_TRUE(d->CarrierLost()) << "what nobody took by then is given up";
}

INSTANTIATE_TEST_SUITE_P(Lines, LastBytesTest, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(LastBytesPtyTest, LingersAfterTheLastWrite) {
  Line l = PtyLine();
  auto d = Open(l);
  d->SetLingerMs(comm::FdDriver::kLingerMs);
  EXPECT_GE(SayGoodbye(*d, "Goodbye").count(), comm::FdDriver::kLingerMs - 5);
  EXPECT_EQ(test::ReadBytes(l.other.get(), 7), "Goodbye");
}

TEST(LastBytesPtyTest, NothingWrittenIsNothingToWaitFor) {
  Line l = PtyLine();
  auto d = Open(l);
  const auto start = Clock::now();
  d->Close();
  EXPECT_LT(MsSince(start), kEndedEarly);
}

// A reader who takes a few bytes now and then never lets a stall be seen;
// the end after a signal still takes no longer than the close limit.
TEST(LastBytesPipeTest, ATrickleOfReadingDoesNotStretchAQuickEnd) {
  Line l = PipeLine();
  auto d = Open(l);
  d->SetStallLimitMs(20000);
  d->SetCloseStallLimitMs(kQuickEndMs);
  FillTheLine(l);
  d->SendBlock(std::string(60 * 1024, 'x'));
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char buf[64];
    while (!stop.load() && read(l.other.get(), buf, sizeof buf) > 0)
      std::this_thread::sleep_for(5ms);
  });
  const auto took = EndQuickly(*d);
  stop.store(true);
  // A reader blocked on an empty pipe wakes once the writer is gone.
  d.reset();
  l.door_out.Reset();
  reader.join();
  EXPECT_LT(took, kQuickEndBound);
}

TEST(LastBytesSocketTest, WhatIsNeverReadIsGivenUpAfterTheStallLimit) {
  Line l = SocketLine();
  auto d = Open(l);
  d->SetCloseStallLimitMs(300);
  // The other side reads nothing, and does not hang up.
  const auto took = SayGoodbyeAndClose(*d, "Goodbye");
  EXPECT_GE(took.count(), 300 - 5);
  EXPECT_LT(took, kEndedEarly);
}

}  // namespace
