#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "comm/serial_driver.h"
#include "comm/socket_driver.h"
#include "comm/stdio_driver.h"
#include "tests/comm/fd_helpers.h"

namespace {

// A device whose queue the test decides: a line held back by flow control
// (a modem that is gone with CTS low) never shrinks it.
class QueueOfTheTest : public comm::SerialDriver {
 public:
  QueueOfTheTest(std::string device, int queued, int step)
      : SerialDriver(std::move(device), false), queued_(queued), step_(step) {}
  int asked = 0;

 protected:
  int DeviceOutputQueued() override {
    ++asked;
    const int now = queued_;
    queued_ = queued_ > step_ ? queued_ - step_ : 0;
    return now;
  }

 private:
  int queued_;
  int step_;
};

TEST(SerialDrainTest, OutputHeldBackByFlowControlIsGivenUpAfterTheStallLimit) {
  auto pty = test::OpenPty();
  QueueOfTheTest d(pty.slave_path, 512, 0);
  ASSERT_EQ(d.Init(0), comm::kFossilSignature);
  d.SetStallLimitMs(100);
  const auto start = std::chrono::steady_clock::now();
  d.FlushOutput(0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(d.CarrierLost());
}

TEST(SerialDrainTest, AQueueThatShrinksIsWaitedForToTheEnd) {
  auto pty = test::OpenPty();
  QueueOfTheTest d(pty.slave_path, 5, 1);
  ASSERT_EQ(d.Init(0), comm::kFossilSignature);
  d.SetStallLimitMs(60000);
  d.FlushOutput(0);
  EXPECT_EQ(d.asked, 6);  // 5, 4, 3, 2, 1, then empty
  EXPECT_FALSE(d.CarrierLost());
}

// A line that takes only the first `take` bytes of the next write and then
// stops taking any (the push ends with the rest still buffered), until
// Resume.
template <typename Driver>
class StallsAfter : public Driver {
 public:
  using Driver::Driver;
  size_t take = SIZE_MAX;
  void Resume() { this->out_fd_ = fd_; }

 protected:
  ssize_t WriteSome(const char* buf, size_t len) override {
    const ssize_t n = Driver::WriteSome(buf, std::min(len, take));
    if (take != SIZE_MAX) {
      fd_ = this->out_fd_;
      this->out_fd_ = -1;
      take = SIZE_MAX;
    }
    return n;
  }

 private:
  int fd_ = -1;
};

// A purge while a doubled 255 is half written still sends its second half:
// a lone IAC would make the client read the next byte (here the CP437 0xFA,
// which is SB) as a command and swallow what follows.
TEST(PurgeTest, TelnetPairHalfWrittenIsFinished) {
  auto [door, caller] = test::SocketPair();
  StallsAfter<comm::SocketDriver> d(dup(door.get()), false);  // the driver closes its own
  ASSERT_EQ(d.Init(0), comm::kFossilSignature);
  const std::string greeting = "\xFF\xFB\x01\xFF\xFB\x03";
  ASSERT_EQ(test::ReadBytes(caller.get(), greeting.size()), greeting);
  d.take = 3;
  d.SendBlock(0,
              "ab\xFF"
              "cd");
  d.Push();
  d.Resume();
  d.PurgeOutput(0);
  d.SendBlock(0, "\xFAx");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 6), "ab\xFF\xFF\xFAx");
}

TEST(PurgeTest, TelnetCommandHalfWrittenIsFinished) {
  auto [door, caller] = test::SocketPair();
  StallsAfter<comm::SocketDriver> d(dup(door.get()), false);  // the driver closes its own
  d.take = 4;                                                 // IAC WILL ECHO IAC | WILL SGA
  ASSERT_EQ(d.Init(0), comm::kFossilSignature);
  d.Resume();
  d.SendBlock(0, "more");
  d.PurgeOutput(0);
  d.SendBlock(0, "x");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 7), "\xFF\xFB\x01\xFF\xFB\x03x");
}

TEST(PurgeTest, Utf8CharacterHalfWrittenIsFinished) {
  auto [door, caller] = test::SocketPair();
  StallsAfter<comm::StdioDriver> d(true, door.get(), door.get());
  ASSERT_EQ(d.Init(0), comm::kFossilSignature);
  d.take = 1;
  d.SendBlock(0, "\xC9\xCD");  // two box corners, three bytes each
  d.Push();
  d.Resume();
  d.PurgeOutput(0);
  d.SendBlock(0, "x");
  d.Push();
  EXPECT_EQ(test::ReadBytes(caller.get(), 4), "\xE2\x95\x94x");
}

}  // namespace
