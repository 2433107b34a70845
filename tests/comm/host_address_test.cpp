// SPDX-License-Identifier: MIT
// Which host addresses the door connects to: a port alone, or a loopback
// address with a port, and nothing that could leave the machine.
#include <gtest/gtest.h>

#include <string>

#include "comm/host_socket.h"

namespace {

struct AddressCase {
  const char* text;
  const char* address;  // nullptr: refused
  uint16_t port;
  bool ipv6;
  const char* reason;  // a piece of the refusal's reason
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class HostAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(HostAddressTest, ParsesOrRefuses) {
  const AddressCase& c = GetParam();
  std::string error;
  const std::optional<comm::HostAddress> host = comm::ParseHostAddress(c.text, error);
  if (c.address == nullptr) {
    ASSERT_FALSE(host) << host->address;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(host) << error;
  EXPECT_EQ(host->address, c.address);
  EXPECT_EQ(host->port, c.port);
  EXPECT_EQ(host->ipv6, c.ipv6);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HostAddressTest,
    ::testing::Values(AddressCase{"2323", "127.0.0.1", 2323, false, ""},
                      AddressCase{"1", "127.0.0.1", 1, false, ""},
                      AddressCase{"65535", "127.0.0.1", 65535, false, ""},
                      AddressCase{"127.0.0.1:23", "127.0.0.1", 23, false, ""},
                      AddressCase{"127.1.2.3:4000", "127.1.2.3", 4000, false, ""},
                      AddressCase{"localhost:4000", "127.0.0.1", 4000, false, ""},
                      AddressCase{"[::1]:4000", "::1", 4000, true, ""},
                      AddressCase{"0", nullptr, 0, false, "not a port number"},
                      AddressCase{"65536", nullptr, 0, false, "not a port number"},
                      AddressCase{"", nullptr, 0, false, "not a port number"},
                      AddressCase{"23x", nullptr, 0, false, "not a port number"},
                      AddressCase{"127.0.0.1", nullptr, 0, false, "not a port number"},
                      AddressCase{"127.0.0.1:", nullptr, 0, false, "not a port number"},
                      AddressCase{"10.0.0.1:23", nullptr, 0, false, "not a loopback address"},
                      AddressCase{"192.168.1.5:23", nullptr, 0, false, "not a loopback address"},
                      AddressCase{"0.0.0.0:23", nullptr, 0, false, "not a loopback address"},
                      AddressCase{"127.0.0.256:23", nullptr, 0, false, "not a loopback address"},
                      AddressCase{"127.0.1:23", nullptr, 0, false, "not a loopback address"},
                      AddressCase{"127.0.0.1.5:23", nullptr, 0, false, "not a loopback address"},
                      AddressCase{"bbs.example.org:23", nullptr, 0, false,
                                  "not a loopback address"},
                      AddressCase{"[::2]:23", nullptr, 0, false, "not the loopback address ::1"},
                      AddressCase{"[fe80::1]:23", nullptr, 0, false, "not the loopback address"},
                      AddressCase{"[::1]23", nullptr, 0, false, "is not [address]:port"}));

TEST(HostAddressTest, TextNamesAddressAndPort) {
  EXPECT_EQ(comm::HostAddressText({"127.0.0.1", 2323, false}), "127.0.0.1:2323");
  EXPECT_EQ(comm::HostAddressText({"::1", 23, true}), "[::1]:23");
}

}  // namespace
