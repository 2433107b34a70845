// SPDX-License-Identifier: MIT
#include "comm/host_socket.h"

namespace comm {

namespace {

// A decimal number from 0 to max, nothing else.
std::optional<uint32_t> Decimal(std::string_view text, uint32_t max) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// A dotted IPv4 address in its plain form: four decimal parts of 0 to 255.
bool DottedQuad(std::string_view text, uint32_t& first) {
  for (int part = 0; part < 4; ++part) {
    const size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    const std::optional<uint32_t> v = Decimal(text.substr(0, dot), 255);
    if (!v || dot > 3) return false;
    if (part == 0) first = *v;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return text.empty();
}

}  // namespace

std::optional<HostAddress> ParseHostAddress(std::string_view text, std::string& error) {
  HostAddress host;
  std::string_view address;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find("]:");
    if (close == std::string_view::npos) {
      error = "\"" + std::string(text) + "\" is not [address]:port";
      return std::nullopt;
    }
    address = text.substr(1, close - 1);
    port = text.substr(close + 2);
    host.ipv6 = true;
  } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const std::optional<uint32_t> number = Decimal(port, 65535);
  if (!number || *number == 0) {
    error = "\"" + std::string(port) + "\" is not a port number from 1 to 65535";
    return std::nullopt;
  }
  host.port = static_cast<uint16_t>(*number);
  uint32_t first = 0;
  if (host.ipv6) {
    if (address != "::1") {
      error = std::string(address) + " is not the loopback address ::1";
      return std::nullopt;
    }
    host.address = "::1";
  } else if (address.empty() || address == "localhost") {
    host.address = "127.0.0.1";
  } else if (DottedQuad(address, first) && first == 127) {
    host.address = std::string(address);
  } else {
    error = std::string(address) + " is not a loopback address (127.x.y.z or [::1])";
    return std::nullopt;
  }
  return host;
}

std::string HostAddressText(const HostAddress& host) {
  const std::string port = std::to_string(host.port);
  return host.ipv6 ? "[" + host.address + "]:" + port : host.address + ":" + port;
}

}  // namespace comm
