// SPDX-License-Identifier: MIT
// The connection the door makes itself to a host that listens for it on
// this machine (switch /S): the host has decoded the caller's telnet
// already and passes the port it listens on. Only loopback addresses are
// taken: the link carries the caller's session unencrypted and
// unauthenticated, so it must never leave the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace comm {

struct HostAddress {
  std::string address;  // numeric: 127.x.y.z or ::1
  uint16_t port = 0;
  bool ipv6 = false;
};

// How long a connection to the host may take before it counts as failed. A
// loopback connect answers at once; only a host whose queue is full leaves
// it waiting.
inline constexpr int kHostConnectTimeoutMs = 10000;

// Reads "<port>", "<address>:<port>" or "[::1]:<port>"; the address is
// 127.0.0.1 when left out, and "localhost" means 127.0.0.1. nullopt with the
// reason in error for anything else, a non-loopback address among them.
std::optional<HostAddress> ParseHostAddress(std::string_view text, std::string& error);
// "127.0.0.1:2323" or "[::1]:2323".
std::string HostAddressText(const HostAddress& host);

// Connects to the host, waiting at most timeout_ms; the connected socket's
// descriptor, or -1 with the system's reason in error.
int ConnectToHost(const HostAddress& host, int timeout_ms, std::string& error);

}  // namespace comm
