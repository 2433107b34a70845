// SPDX-License-Identifier: MIT
#include "comm/port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fakes.h"

namespace {

struct SpeedCase {
  int32_t bps;
  uint8_t al;
};

class SpeedCodeTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedCodeTest, GivesTheAlOfTheSetSpeedCall) {
  EXPECT_EQ(comm::FossilSpeedCode(GetParam().bps), GetParam().al) << GetParam().bps;
}

// The code alone does not identify a speed: 300 and 57600 both give 0x43, 600 and 76800 give 0x63,
// 1200 and 115200 give 0x83.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeedCodeTest,
    ::testing::Values(SpeedCase{300, 0x43}, SpeedCase{600, 0x63}, SpeedCase{1200, 0x83},
                      SpeedCase{2400, 0xA3}, SpeedCase{4800, 0xC3}, SpeedCase{9600, 0xE3},
                      SpeedCase{19200, 0x03}, SpeedCase{38400, 0x23}, SpeedCase{57600, 0x43},
                      SpeedCase{76800, 0x63}, SpeedCase{115200, 0x83},
                      // Speeds in no row get the code of 19200.
                      SpeedCase{14400, 0x03}, SpeedCase{28800, 0x03}, SpeedCase{33600, 0x03},
                      SpeedCase{0, 0x03}, SpeedCase{-300, 0x03}, SpeedCase{230400, 0x03}));

// Records every call, and whether a receive was asked.
class RecordingDriver : public comm::LineDriver {
 public:
  bool Open() override {
    calls.emplace_back("Open");
    return open_answer;
  }
  void Release() override { calls.emplace_back("Release"); }
  void SetSpeed(int32_t bps) override { calls.push_back("SetSpeed " + std::to_string(bps)); }
  void Send(uint8_t) override {}
  comm::LineStatus Status() override {
    calls.emplace_back("Status");
    return status;
  }
  uint8_t Receive() override {
    calls.emplace_back("Receive");
    return next;
  }
  void SetDtr(bool) override {}
  void Drain() override { calls.emplace_back("Drain"); }
  void PurgeOutput() override {}
  void PurgeInput() override {}
  void Close() override { calls.emplace_back("Close"); }

  bool open_answer = true;
  comm::LineStatus status;
  uint8_t next = 0;
  std::vector<std::string> calls;
};

TEST(PortTest, InitialValues) {
  RecordingDriver d;
  comm::SerialPort port(d);
  EXPECT_EQ(port.CurrentPort, 1);
  EXPECT_EQ(port.FossilPortIndex, 0);
  EXPECT_FALSE(port.PortOpenOk());
  EXPECT_FALSE(port.PortOpened());
  EXPECT_TRUE(d.calls.empty());
}

TEST(PortTest, OpenReleasesThenOpensThenSetsTheCallersSpeed) {
  RecordingDriver d;
  comm::SerialPort port(d);
  port.OpenRemotePort(2, 0, 2400);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Release", "Open", "SetSpeed 2400"}));
  EXPECT_EQ(port.CurrentPort, 2);
  EXPECT_EQ(port.FossilPortIndex, 1);
  EXPECT_TRUE(port.PortOpenOk());
  EXPECT_TRUE(port.PortOpened());
}

TEST(PortTest, LockedSpeedWinsOverTheCallers) {
  RecordingDriver d;
  comm::SerialPort port(d);
  port.OpenRemotePort(1, 38400, 2400);
  EXPECT_EQ(d.calls.back(), "SetSpeed 38400");
}

TEST(PortTest, FailedOpenStillSetsTheSpeedAndPortOpened) {
  RecordingDriver d;
  d.open_answer = false;
  comm::SerialPort port(d);
  port.OpenRemotePort(1, 0, 9600);
  EXPECT_FALSE(port.PortOpenOk());
  EXPECT_TRUE(port.PortOpened());
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Release", "Open", "SetSpeed 9600"}));
}

TEST(PortTest, CloseReleasesTheLineOfTheOpenWhateverNumberIsGiven) {
  RecordingDriver d;
  comm::SerialPort port(d);
  port.ComOpen(3);
  d.calls.clear();
  port.ComClose(1);
  port.ComCloseAll();
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Release", "Release"}));
  EXPECT_EQ(port.CurrentPort, 3);
  EXPECT_EQ(port.FossilPortIndex, 2);
}

TEST(PortTest, ReceiveWithNothingWaitingOnlyAsksTheStatus) {
  RecordingDriver d;
  d.next = 'x';  // would be returned if Receive were wrongly called
  comm::SerialPort port(d);
  EXPECT_EQ(port.ComReceive(), 0);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Status"}));
}

TEST(PortTest, ReceiveTakesTheByteWhenDataIsReady) {
  RecordingDriver d;
  d.status.data_ready = true;
  d.next = 'x';
  comm::SerialPort port(d);
  EXPECT_EQ(port.ComReceive(), 'x');
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Status", "Receive"}));
}

TEST(PortTest, CarrierAndDataReadyComeFromTheirOwnFlags) {
  RecordingDriver d;
  comm::SerialPort port(d);
  d.status = {.data_ready = true, .carrier = false};
  EXPECT_FALSE(port.ComCarrier());
  EXPECT_TRUE(port.ComCharsWaiting());
  d.status = {.data_ready = false, .carrier = true};
  EXPECT_TRUE(port.ComCarrier());
  EXPECT_FALSE(port.ComCharsWaiting());
}

// Before start-up attaches the caller's line the port has none: the open
// fails as a missing serial driver's does and the waiter watches nothing.
TEST(PortTest, WithoutALineTheOpenFailsAndNothingIsWatched) {
  comm::SerialPort port;
  EXPECT_FALSE(port.HasLine());
  port.OpenRemotePort(1, 0, 2400);
  EXPECT_FALSE(port.PortOpenOk());
  EXPECT_TRUE(port.PortOpened());
  EXPECT_FALSE(port.ComCarrier());
  EXPECT_EQ(port.ComReceive(), 0);
  const platform::PollWaiter::Source source = port.WaitSource();
  EXPECT_EQ(source.fd(), -1);
  EXPECT_FALSE(source.pending());
  EXPECT_EQ(source.deadline_ms(), -1);
  port.Close();
}

TEST(PortTest, AnAttachedLineServesThePortTheWaiterAndTheClose) {
  comm::SerialPort port;
  // Asked for before the attach, as the entry point does.
  const platform::PollWaiter::Source source = port.WaitSource();
  auto line = std::make_unique<RecordingDriver>();
  RecordingDriver& d = *line;
  port.Attach(std::move(line), {[] { return 7; }, [] { return true; }, [] { return 250; }});
  EXPECT_TRUE(port.HasLine());
  EXPECT_EQ(source.fd(), 7);
  EXPECT_TRUE(source.pending());
  EXPECT_EQ(source.deadline_ms(), 250);
  port.OpenRemotePort(2, 0, 9600);
  EXPECT_TRUE(port.PortOpenOk());
  port.ComClose(2);
  EXPECT_FALSE(port.PortOpened());
  port.Close();
  EXPECT_EQ(d.calls,
            (std::vector<std::string>{"Release", "Open", "SetSpeed 9600", "Release", "Close"}));
}

}  // namespace
