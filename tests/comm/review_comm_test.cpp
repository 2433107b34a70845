#include <gtest/gtest.h>

#include <chrono>

#include "comm/serial_driver.h"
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

}  // namespace
