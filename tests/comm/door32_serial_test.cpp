// DOOR32.SYS comm type 1: line 2 is the caller's COM port, which the door
// opens itself.
#include <gtest/gtest.h>

#include <string>

#include "comm/transport.h"

namespace {

using K = comm::TransportKind;

comm::TransportRequest Door32(int comm_type, int line_2) {
  comm::TransportRequest r;
  r.door32_comm_type = comm_type;
  r.door32_handle = line_2;
  return r;
}

struct Door32Case {
  const char* name;
  int comm_type;
  int line_2;
  uint8_t com_switch;         // /C, 0 when not given
  std::string device_switch;  // /D, "" when not given
  K kind;
  std::string device;  // the device opened; "" when none
};

std::ostream& operator<<(std::ostream& os, const Door32Case& c) {
  return os << c.name;
}

class Door32SerialTest : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32SerialTest, OpensThePortLine2Names) {
  const Door32Case& c = GetParam();
  comm::TransportRequest r = Door32(c.comm_type, c.line_2);
  r.com_port = c.com_switch;
  r.serial_device = c.device_switch;
  EXPECT_EQ(comm::ChooseTransport(r), c.kind);
  comm::Transport t = comm::MakeTransport(r);
  EXPECT_EQ(t.kind, c.kind);
  ASSERT_NE(t.driver, nullptr);
  if (c.kind == K::kSerial) {
    EXPECT_EQ(t.description, "Caller on serial device " + c.device + ".");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Door32SerialTest,
    ::testing::Values(
        Door32Case{"port_3", 1, 3, 0, "", K::kSerial, comm::DefaultSerialDevice(3)},
        Door32Case{"port_1", 1, 1, 0, "", K::kSerial, comm::DefaultSerialDevice(1)},
        Door32Case{"port_255", 1, 255, 0, "", K::kSerial, comm::DefaultSerialDevice(255)},
        // A handle value is no port number: no line, and the failure box says so.
        Door32Case{"a_handle_is_no_port", 1, 1234, 0, "", K::kNone, ""},
        Door32Case{"port_0_is_none", 1, 0, 0, "", K::kNone, ""},
        Door32Case{"the_com_switch_wins", 1, 3, 2, "", K::kSerial, comm::DefaultSerialDevice(2)},
        Door32Case{"the_device_switch_wins", 1, 3, 0, "ttyUSB0", K::kSerial, "ttyUSB0"},
        // Line 2 of a telnet node is its socket, never a port.
        Door32Case{"telnet_is_a_socket", 2, 3, 0, "", K::kSocket, ""},
        Door32Case{"local_has_no_line", 0, 3, 0, "", K::kNone, ""}),
    [](const ::testing::TestParamInfo<Door32Case>& p) { return std::string(p.param.name); });

}  // namespace
