// SPDX-License-Identifier: MIT
// The COM-port driver over a port the test stands in for (Wine maps COM
// ports to host serial devices, and a pty there has no modem lines and
// cannot be waited on reliably), and over what Wine does have: a missing
// port, and a file that is no port.
#include <windows.h>
#undef Yield

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "comm/com_port_driver.h"
#include "comm/transport.h"
#include "platform/signals.h"

namespace {

using namespace std::chrono_literals;

// What a port would hold: its settings as the BBS left them, the modem
// lines, the queue, and what went through it, in order.
class PortOfTheTest : public comm::ComPortDriver {
 public:
  PortOfTheTest() : ComPortDriver("\\\\.\\COM3", false) { Found(); }
  // On the port a BBS opened, whose handle the door was given.
  explicit PortOfTheTest(HANDLE bbs) : ComPortDriver(bbs, false), bbs_(bbs) { Found(); }
  ~PortOfTheTest() override { Close(); }

  void Found() {
    found.DCBlength = sizeof found;
    found.BaudRate = 2400;
    found.ByteSize = 7;
    found.Parity = EVENPARITY;
    found.StopBits = TWOSTOPBITS;
    found.fOutX = TRUE;
    found.fInX = TRUE;
    found.fNull = TRUE;
    found.fOutxCtsFlow = TRUE;
    found.fRtsControl = RTS_CONTROL_HANDSHAKE;
    found.fDtrControl = DTR_CONTROL_DISABLE;
  }

  DCB found{};
  std::vector<DCB> states;  // every state written
  DWORD refused_bps = 0;    // a speed the port will not take
  bool has_modem_lines = true;
  DWORD lines = MS_RLSD_ON;
  std::string input;
  bool read_fails = false;
  std::vector<std::string> events;  // "write:..", "CLRDTR", "purge", ...
  int queued = 0;
  int queue_step = 0;
  HANDLE opened = INVALID_HANDLE_VALUE;  // the handle the driver worked on

 protected:
  // A handle the driver may own; the BBS's port is the driver's own business.
  HANDLE OpenDevice() override {
    opened =
        bbs_ != nullptr ? ComPortDriver::OpenDevice() : CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return opened;
  }
  bool ReadState(DCB& state) override {
    state = found;
    return true;
  }
  bool WriteState(const DCB& state) override {
    if (refused_bps != 0 && state.BaudRate == refused_bps) return false;
    states.push_back(state);
    return true;
  }
  bool ModemStatus(DWORD& out) override {
    out = lines;
    return has_modem_lines;
  }
  bool SetLine(DWORD function) override {
    events.push_back(function == CLRDTR ? "CLRDTR" : function == SETDTR ? "SETDTR" : "?");
    return has_modem_lines;
  }
  bool ReadPort(char* buf, DWORD len, DWORD& got) override {
    if (read_fails) return false;
    got = static_cast<DWORD>(std::min<size_t>(len, input.size()));
    input.copy(buf, got);
    input.erase(0, got);
    return true;
  }
  bool WritePort(const char* buf, DWORD len, DWORD& put) override {
    events.push_back("write:" + std::string(buf, len));
    put = len;
    return true;
  }
  void PurgePort(DWORD what) override {
    events.push_back(what == (PURGE_TXABORT | PURGE_TXCLEAR) ? "purge" : "purge?");
  }
  int DeviceOutputQueued() override {
    const int now = queued;
    queued = queued > queue_step ? queued - queue_step : 0;
    return now;
  }

 private:
  HANDLE bbs_ = nullptr;
};

bool HandleOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != 0;
}

bool Carrier(comm::FdDriver& d) {
  return d.Status().carrier;
}

TEST(ComPortDriverTest, EightNOneRawWithDtrUpAtTheSpeedAsked) {
  PortOfTheTest d;
  ASSERT_TRUE(d.Open());
  d.SetSpeed(38400);
  ASSERT_FALSE(d.states.empty());
  const DCB& s = d.states.back();
  EXPECT_EQ(s.BaudRate, 38400u);
  EXPECT_EQ(s.ByteSize, 8);
  EXPECT_EQ(s.Parity, NOPARITY);
  EXPECT_EQ(s.StopBits, ONESTOPBIT);
  EXPECT_TRUE(s.fBinary);
  EXPECT_FALSE(s.fParity);
  EXPECT_FALSE(s.fOutX);
  EXPECT_FALSE(s.fInX);
  EXPECT_FALSE(s.fNull);
  EXPECT_FALSE(s.fErrorChar);
  EXPECT_FALSE(s.fAbortOnError);
  EXPECT_EQ(s.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  // Hardware flow control stays as the BBS set it up for its modem.
  EXPECT_TRUE(s.fOutxCtsFlow);
  EXPECT_EQ(s.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_EQ(d.Note(), "");
}

TEST(ComPortDriverTest, ASpeedThePortRefusesRunsAt19200WithANote) {
  PortOfTheTest d;
  d.refused_bps = 76800;
  ASSERT_TRUE(d.Open());
  d.SetSpeed(76800);
  ASSERT_FALSE(d.states.empty());
  EXPECT_EQ(d.states.back().BaudRate, 19200u);
  EXPECT_EQ(d.Note(), "Speed 76800 not supported by \\\\.\\COM3, using 19200.");
}

TEST(ComPortDriverTest, CarrierIsDcd) {
  struct Case {
    const char* name;
    bool has_modem_lines;
    DWORD lines;
    bool carrier;
  };
  const Case cases[] = {
      {"DCD up", true, MS_RLSD_ON | MS_CTS_ON, true},
      {"DCD down", true, MS_CTS_ON | MS_DSR_ON, false},
      {"no modem lines: carrying while the port works", false, 0, true},
  };
  for (const Case& c : cases) {
    PortOfTheTest d;
    d.has_modem_lines = c.has_modem_lines;
    d.lines = c.lines;
    ASSERT_TRUE(d.Open()) << c.name;
    EXPECT_EQ(Carrier(d), c.carrier) << c.name;
    EXPECT_EQ(d.HasModemLines(), c.has_modem_lines) << c.name;
  }
}

TEST(ComPortDriverTest, RawBytesBothWays) {
  PortOfTheTest d;
  ASSERT_TRUE(d.Open());
  d.input = "q\xFF\r";
  std::string got;
  while (d.Status().data_ready) got.push_back(static_cast<char>(d.Receive()));
  EXPECT_EQ(got, "q\xFF\r");
  d.SendBlock("\xFF\x1b[0m");
  d.Push();
  ASSERT_FALSE(d.events.empty());
  EXPECT_EQ(d.events.back(), "write:\xFF\x1b[0m");
}

TEST(ComPortDriverTest, TerminateCallDropsDtrAfterTheGoodbye) {
  PortOfTheTest d;
  ASSERT_TRUE(d.Open());
  d.SendBlock("bye");
  d.SetDtr(false);
  d.SetDtr(true);
  EXPECT_EQ(d.events, (std::vector<std::string>{"write:bye", "CLRDTR", "SETDTR"}));
}

TEST(ComPortDriverTest, AFailingReadIsCarrierLoss) {
  PortOfTheTest d;
  ASSERT_TRUE(d.Open());
  d.read_fails = true;
  EXPECT_FALSE(Carrier(d));
  EXPECT_TRUE(d.CarrierLost());
}

TEST(ComPortDriverTest, OutputHeldBackByFlowControlIsGivenUpAfterTheStallLimit) {
  PortOfTheTest d;
  ASSERT_TRUE(d.Open());
  d.queued = 512;
  d.SetStallLimitMs(100);
  const auto start = std::chrono::steady_clock::now();
  d.Drain();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(d.CarrierLost());
  ASSERT_FALSE(d.events.empty());
  EXPECT_EQ(d.events.back(), "purge");
}

TEST(ComPortDriverTest, AQueueThatShrinksIsWaitedForToTheEnd) {
  PortOfTheTest d;
  ASSERT_TRUE(d.Open());
  d.queued = 5;
  d.queue_step = 1;
  d.SetStallLimitMs(60000);
  d.Drain();
  EXPECT_EQ(d.queued, 0);
  EXPECT_FALSE(d.CarrierLost());
}

// After a signal or a lost carrier the drain takes no longer than the close
// limit, whether the port's queue stands still or crawls.
TEST(ComPortDriverTest, AQuickEndGivesUpTheQueueAtTheCloseLimit) {
  for (const int step : {0, 1}) {
    PortOfTheTest d;
    ASSERT_TRUE(d.Open());
    d.queued = 1000000;
    d.queue_step = step;
    d.SetStallLimitMs(20000);
    d.SetCloseStallLimitMs(200);
    const auto start = std::chrono::steady_clock::now();
    d.EndQuickly();
    d.Drain();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 195ms) << step;
    EXPECT_LT(took, 5s) << step;
    EXPECT_TRUE(d.CarrierLost()) << step;
    ASSERT_FALSE(d.events.empty());
    EXPECT_EQ(d.events.back(), "purge");
  }
}

// A signal ends the drain of a queue that flow control holds back, at once
// and whether it came before the drain or while it waits, so that the door
// can act on it. The line is not counted as lost, nothing is thrown away,
// and the signal is still there for the door to take.
TEST(ComPortDriverTest, ASignalEndsTheDrainAtOnce) {
  struct Case {
    const char* name;
    std::chrono::milliseconds after;  // from the start of the drain; < 0: before it
  };
  const Case cases[] = {{"before the drain", -1ms}, {"while it waits", 300ms}};
  platform::SignalWatch signals;
  signals.Install();
  for (const Case& c : cases) {
    PortOfTheTest d;
    ASSERT_TRUE(d.Open()) << c.name;
    d.queued = 512;
    d.SetStallLimitMs(60000);
    if (c.after < 0ms) platform::SignalWatch::Raise(SIGTERM);
    std::thread stop([&c] {
      if (c.after < 0ms) return;
      std::this_thread::sleep_for(c.after);
      platform::SignalWatch::Raise(SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    d.Drain();
    const auto took = std::chrono::steady_clock::now() - start;
    stop.join();
    EXPECT_LT(took, 20s) << c.name;
    EXPECT_FALSE(d.CarrierLost()) << c.name;
    EXPECT_EQ(d.queued, 512) << c.name;
    EXPECT_EQ(std::count(d.events.begin(), d.events.end(), "purge"), 0) << c.name;
    EXPECT_EQ(signals.Take(), SIGTERM) << c.name;
    d.queued = 0;  // the port empties after all: the end has nothing to wait for
  }
}

TEST(ComPortDriverTest, TheSettingsFoundAreGivenBackAtTheEnd) {
  PortOfTheTest d;
  ASSERT_TRUE(d.Open());
  d.SetSpeed(38400);
  d.Close();
  ASSERT_FALSE(d.states.empty());
  EXPECT_EQ(d.states.back().BaudRate, 2400u);
  EXPECT_EQ(d.states.back().ByteSize, 7);
  EXPECT_EQ(d.states.back().fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_FALSE(d.Open());
}

TEST(ComPortDriverTest, AMissingPortOrAFileFailsTheInitialise) {
  comm::ComPortDriver missing("\\\\.\\COM250", false);
  EXPECT_FALSE(missing.Open());
  char name[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(".", "dz", 0, name), 0u);
  {
    comm::ComPortDriver file(name, false);
    EXPECT_FALSE(file.Open());
  }
  EXPECT_TRUE(DeleteFileA(name));
}

// A serial node's DOOR32.SYS names its COM port on line 2; the door opens
// that port's device with this driver.
TEST(ComPortDriverTest, ServesTheComPortOfADoor32SerialNode) {
  comm::TransportRequest r;
  r.door32_comm_type = 1;
  r.door32_handle = 3;
  comm::Transport t = comm::MakeTransport(r);
  auto* port = dynamic_cast<comm::ComPortDriver*>(t.driver.get());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Device(), "\\\\.\\COM3");
  EXPECT_EQ(t.description, "Caller on serial device \\\\.\\COM3.");
  EXPECT_EQ(comm::DefaultSerialDevice(12), "\\\\.\\COM12");
}

// A BBS that keeps its COM port open hands the door the handle. The door
// serves the port as one it opened (8N1 at the speed, DCD, DTR) on a copy,
// gives the settings back, and closes only the copy.
TEST(ComPortDriverTest, ServesTheBbsHandleOnACopyAndLeavesItOpen) {
  // An event stands in for the port: the driver's port calls are the test's.
  const HANDLE bbs = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(bbs, nullptr);
  {
    PortOfTheTest d(bbs);
    EXPECT_EQ(d.Device(), "handle " + std::to_string(reinterpret_cast<uintptr_t>(bbs)));
    ASSERT_TRUE(d.Open());
    ASSERT_NE(d.opened, INVALID_HANDLE_VALUE);
    EXPECT_NE(d.opened, bbs);
    d.SetSpeed(38400);
    ASSERT_FALSE(d.states.empty());
    EXPECT_EQ(d.states.back().BaudRate, 38400u);
    EXPECT_EQ(d.states.back().ByteSize, 8);
    EXPECT_EQ(d.states.back().Parity, NOPARITY);
    EXPECT_EQ(d.states.back().StopBits, ONESTOPBIT);
    EXPECT_EQ(d.states.back().fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_TRUE(Carrier(d));
    d.lines = MS_CTS_ON;
    EXPECT_FALSE(Carrier(d));
    d.SetDtr(false);
    EXPECT_EQ(d.events, (std::vector<std::string>{"CLRDTR"}));
    d.Close();
    EXPECT_EQ(d.states.back().BaudRate, 2400u);
    EXPECT_EQ(d.states.back().fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_FALSE(HandleOpen(d.opened));
  }
  EXPECT_TRUE(HandleOpen(bbs));
  EXPECT_TRUE(CloseHandle(bbs));
}

// What is no COM port is not taken for the BBS's: the NUL device is a
// character device like a port (and like a console), a file is not one, and
// a value that names no handle names nothing.
TEST(ComPortDriverTest, OnlyAComPortHandleIsTakenForTheBbsLine) {
  const HANDLE nul =
      CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  ASSERT_EQ(GetFileType(nul), static_cast<DWORD>(FILE_TYPE_CHAR));
  EXPECT_FALSE(comm::IsInheritedSerialLine(static_cast<int>(reinterpret_cast<intptr_t>(nul))));
  CloseHandle(nul);
  char name[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(".", "dz", 0, name), 0u);
  const HANDLE file = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(comm::IsInheritedSerialLine(static_cast<int>(reinterpret_cast<intptr_t>(file))));
  CloseHandle(file);
  EXPECT_TRUE(DeleteFileA(name));
  for (int value : {-1, 0, 3, 420, 0x7FFFFFF0})
    EXPECT_FALSE(comm::IsInheritedSerialLine(value)) << value;
}

// DOOR32.SYS comm type 1 with the BBS's handle on line 2 reaches this
// driver on that handle; /C still names a port of its own.
TEST(ComPortDriverTest, ServesTheHandleADoor32SerialNodeHandsOver) {
  comm::TransportRequest r;
  r.door32_comm_type = 1;
  r.door32_handle = 420;
  r.names_serial_line = [](int value) { return value == 420; };
  comm::Transport t = comm::MakeTransport(r);
  auto* port = dynamic_cast<comm::ComPortDriver*>(t.driver.get());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Device(), "handle 420");
  EXPECT_EQ(t.description, "Caller on the BBS's serial line 420.");
  r.com_port = 2;
  t = comm::MakeTransport(r);
  port = dynamic_cast<comm::ComPortDriver*>(t.driver.get());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Device(), "\\\\.\\COM2");
}

}  // namespace
