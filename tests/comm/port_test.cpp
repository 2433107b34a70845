/*
 * Checks how a serial port object turns door-level requests into FOSSIL driver calls. A recording
 * driver stands in for the hardware: it logs calls as text in order and answers with values the
 * test sets beforehand. Tests build the driver, hand it to the port, act on the port, then compare
 * the log and the port's public fields. Port numbers are 1-based for callers and 0-based at the
 * driver, so port 2 shows up as 1 in the log.
 */
#include "comm/port.h"

#include <gtest/gtest.h>

#include <string>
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

// Records every call with its port number, and whether a receive was asked.
class RecordingDriver : public comm::FossilDriver {
 public:
  uint16_t Init(uint16_t port) override {
    calls.push_back("Init " + std::to_string(port));
    return init_answer;
  }
  void Deinit(uint16_t port) override { calls.push_back("Deinit " + std::to_string(port)); }
  void SetSpeed(uint16_t port, int32_t bps) override {
    calls.push_back("SetSpeed " + std::to_string(port) + " " + std::to_string(bps));
  }
  // Send, SetDtr and the two purges leave no trace in calls, so an exact comparison of the log
  // says nothing about them.
  void Send(uint16_t, uint8_t) override {}
  comm::FossilStatus Status(uint16_t port) override {
    calls.push_back("Status " + std::to_string(port));
    return status;
  }
  uint8_t Receive(uint16_t port) override {
    calls.push_back("Receive " + std::to_string(port));
    return next;
  }
  void SetDtr(uint16_t, bool) override {}
  void FlushOutput(uint16_t port) override { calls.push_back("Flush " + std::to_string(port)); }
  void PurgeOutput(uint16_t) override {}
  void PurgeInput(uint16_t) override {}

  // Opens succeed by default; a test changes this before opening to make Init fail.
  uint16_t init_answer = comm::kFossilSignature;
  comm::FossilStatus status;
  uint8_t next = 0;
  std::vector<std::string> calls;
};

// The empty log shows that constructing a port does not touch the driver.
TEST(PortTest, InitialValues) {
  RecordingDriver d;
  comm::SerialPort port(d);
  EXPECT_EQ(port.CurrentPort, 1);
  EXPECT_EQ(port.FossilPortIndex, 0);
  EXPECT_FALSE(port.PortOpenOk);
  EXPECT_FALSE(port.PortOpened);
  EXPECT_TRUE(d.calls.empty());
}

TEST(PortTest, OpenDeinitialisesThenInitialisesThenSetsTheCallersSpeed) {
  RecordingDriver d;
  comm::SerialPort port(d);
  port.OpenRemotePort(2, 0, 2400);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Deinit 1", "Init 1", "SetSpeed 1 2400"}));
  EXPECT_EQ(port.CurrentPort, 2);
  EXPECT_EQ(port.FossilPortIndex, 1);
  EXPECT_TRUE(port.PortOpenOk);
  EXPECT_TRUE(port.PortOpened);
}

// A nonzero second argument is the locked speed and replaces the caller's 2400; the other tests
// pass 0 to leave it out.
TEST(PortTest, LockedSpeedWinsOverTheCallers) {
  RecordingDriver d;
  comm::SerialPort port(d);
  port.OpenRemotePort(1, 38400, 2400);
  EXPECT_EQ(d.calls.back(), "SetSpeed 0 38400");
}

// PortOpened records that an open was carried out, and only PortOpenOk tells whether Init gave the
// signature. Code that needs a working port must look at PortOpenOk.
TEST(PortTest, FailedOpenStillSetsTheSpeedAndPortOpened) {
  RecordingDriver d;
  d.init_answer = 0x1953;
  comm::SerialPort port(d);
  port.OpenRemotePort(1, 0, 9600);
  EXPECT_FALSE(port.PortOpenOk);
  EXPECT_TRUE(port.PortOpened);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Deinit 0", "Init 0", "SetSpeed 0 9600"}));
}

TEST(PortTest, CloseDeinitialisesThePortOfTheOpenWhateverNumberIsGiven) {
  RecordingDriver d;
  comm::SerialPort port(d);
  port.ComOpen(3);
  // Drops the calls made by the open, so that only the closes are compared.
  d.calls.clear();
  port.ComClose(1);
  port.ComCloseAll();
  // ComOpen(3) selected index 2, and the 1 given to ComClose does not change it. The second entry
  // shows that closing again still reaches the driver.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Deinit 2", "Deinit 2"}));
}

TEST(PortTest, ReceiveWithNothingWaitingOnlyAsksTheStatus) {
  RecordingDriver d;
  d.next = 'x';  // would be returned if Receive were wrongly called
  comm::SerialPort port(d);
  EXPECT_EQ(port.ComReceive(), 0);
  // The port was never opened, so the status is asked of the initial index 0.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Status 0"}));
}

TEST(PortTest, ReceiveTakesTheByteWhenDataIsReady) {
  RecordingDriver d;
  d.status.ah = comm::kStatusDataReady;
  d.next = 'x';
  comm::SerialPort port(d);
  EXPECT_EQ(port.ComReceive(), 'x');
  EXPECT_EQ(d.calls, (std::vector<std::string>{"Status 0", "Receive 0"}));
}

TEST(PortTest, CarrierAndDataReadyComeFromTheirOwnStatusBits) {
  RecordingDriver d;
  comm::SerialPort port(d);
  // Other bits of the status word mean nothing to the door.
  d.status = {static_cast<uint8_t>(0xFE), static_cast<uint8_t>(0x7F)};
  // 0xFE has every bit but the lowest and 0x7F every bit but the highest. Both answers must stay
  // false, so a test for a nonzero byte instead of the one bit would fail here.
  EXPECT_FALSE(port.ComCarrier());
  EXPECT_FALSE(port.ComCharsWaiting());
  d.status = {comm::kStatusDataReady, comm::kStatusCarrier};
  EXPECT_TRUE(port.ComCarrier());
  EXPECT_TRUE(port.ComCharsWaiting());
}

}  // namespace
