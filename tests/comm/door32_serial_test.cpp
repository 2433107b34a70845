// SPDX-License-Identifier: MIT
// DOOR32.SYS comm type 1: line 2 is the serial line the BBS handed over when
// it names one, else the caller's COM port, which the door opens itself.
#include <gtest/gtest.h>

#include <string>

#include "comm/transport.h"

namespace {

using K = comm::TransportKind;
using L = comm::Door32SerialLine;

TEST(Door32SerialLineTest, WhatTheBbsHandedOverComesBeforeAPortNumber) {
  struct Case {
    int line_2;
    bool names_serial_line;
    L line;
  };
  const Case cases[] = {
      {420, true, L::kHandle},  // a Windows handle value
      {5, true, L::kHandle},    // a descriptor that is also a port number
      {0, true, L::kHandle},    // what the system calls a line is one
      {1, false, L::kPort},    {3, false, L::kPort}, {255, false, L::kPort}, {256, false, L::kNone},
      {420, false, L::kNone},  {0, false, L::kNone}, {-1, false, L::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(comm::ChooseDoor32SerialLine(c.line_2, c.names_serial_line), c.line)
        << c.line_2 << (c.names_serial_line ? " (a line)" : " (no line)");
}

// The handle or descriptor the test's system is taken to have handed over.
constexpr int kHandedOver = 420;

bool NamesTheLine(int value) {
  return value == kHandedOver;
}

struct Door32Case {
  const char* name;
  int comm_type;
  int line_2;
  uint8_t com_switch;         // /C, 0 when not given
  std::string device_switch;  // /D, "" when not given
  K kind;
  std::string description;  // for a serial line; "" otherwise
};

std::ostream& operator<<(std::ostream& os, const Door32Case& c) {
  return os << c.name;
}

class Door32SerialTest : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32SerialTest, ServesTheLineLine2Names) {
  const Door32Case& c = GetParam();
  comm::TransportRequest r;
  r.door32_comm_type = c.comm_type;
  r.door32_handle = c.line_2;
  r.names_serial_line = NamesTheLine;
  r.com_port = c.com_switch;
  r.serial_device = c.device_switch;
  EXPECT_EQ(comm::ChooseTransport(r), c.kind);
  comm::Transport t = comm::MakeTransport(r);
  EXPECT_EQ(t.kind, c.kind);
  ASSERT_NE(t.driver, nullptr);
  if (c.kind == K::kSerial) {
    EXPECT_EQ(t.description, c.description);
  }
}

std::string On(const std::string& device) {
  return "Caller on serial device " + device + ".";
}

const std::string kOnTheBbsLine = "Caller on the BBS's serial line 420.";

INSTANTIATE_TEST_SUITE_P(
    Cases, Door32SerialTest,
    ::testing::Values(
        Door32Case{"port_3", 1, 3, 0, "", K::kSerial, On(comm::DefaultSerialDevice(3))},
        Door32Case{"port_1", 1, 1, 0, "", K::kSerial, On(comm::DefaultSerialDevice(1))},
        Door32Case{"port_255", 1, 255, 0, "", K::kSerial, On(comm::DefaultSerialDevice(255))},
        Door32Case{"the_bbs_line", 1, kHandedOver, 0, "", K::kSerial, kOnTheBbsLine},
        // A value beyond 255 that names no line of ours: the failure box says so.
        Door32Case{"no_line_and_no_port", 1, 1234, 0, "", K::kNone, ""},
        Door32Case{"port_0_is_none", 1, 0, 0, "", K::kNone, ""},
        Door32Case{"the_com_switch_wins", 1, 3, 2, "", K::kSerial,
                   On(comm::DefaultSerialDevice(2))},
        Door32Case{"the_com_switch_wins_over_the_bbs_line", 1, kHandedOver, 2, "", K::kSerial,
                   On(comm::DefaultSerialDevice(2))},
        Door32Case{"the_device_switch_wins", 1, 3, 0, "ttyUSB0", K::kSerial, On("ttyUSB0")},
        Door32Case{"the_device_switch_wins_over_the_bbs_line", 1, kHandedOver, 0, "ttyUSB0",
                   K::kSerial, On("ttyUSB0")},
        // Line 2 of a telnet node is its socket, never a serial line.
        Door32Case{"telnet_is_a_socket", 2, kHandedOver, 0, "", K::kSocket, ""},
        Door32Case{"local_has_no_line", 0, kHandedOver, 0, "", K::kNone, ""}),
    [](const ::testing::TestParamInfo<Door32Case>& p) { return std::string(p.param.name); });

}  // namespace
