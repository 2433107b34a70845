// SPDX-License-Identifier: MIT
#include "comm/transport.h"

#include <optional>
#include <utility>

#include "comm/host_socket.h"

namespace comm {

bool SwitchesForceRemote(bool local_switch, const LineSwitches& line) {
  return !local_switch && (line.stdio || line.socket_handle >= 0 || line.raw_socket_handle >= 0 ||
                           line.host_socket || line.unusable);
}

Door32SerialLine ChooseDoor32SerialLine(int line_2, bool names_serial_line) {
  if (names_serial_line) return Door32SerialLine::kHandle;
  if (line_2 >= 1 && line_2 <= 255) return Door32SerialLine::kPort;
  return Door32SerialLine::kNone;
}

namespace {

Door32SerialLine Door32Serial(const TransportRequest& r) {
  if (r.door32_comm_type != 1) return Door32SerialLine::kNone;
  const bool handed_over = r.door32_handle >= 0 && r.names_serial_line != nullptr &&
                           r.names_serial_line(r.door32_handle);
  return ChooseDoor32SerialLine(r.door32_handle, handed_over);
}

}  // namespace

TransportKind ChooseTransport(const TransportRequest& r) {
  if (r.local || !r.switch_error.empty()) return TransportKind::kNone;
  if (r.stdio) return TransportKind::kStdio;
  if (r.socket_handle >= 0) return TransportKind::kSocket;
  if (r.raw_socket_handle >= 0) return TransportKind::kRawSocket;
  if (!r.host_socket.empty()) return TransportKind::kHostSocket;
  if (r.door32_comm_type == 2 && r.door32_handle >= 0) return TransportKind::kSocket;
  if (!r.serial_device.empty() || r.com_port > 0 || Door32Serial(r) != Door32SerialLine::kNone)
    return TransportKind::kSerial;
  return TransportKind::kNone;
}

platform::PollWaiter::Source PollSourceFor(LineDriver& driver) {
  platform::PollWaiter::Source source;
  source.fd = [&driver] { return driver.PollFd(); };
  source.pending = [&driver] { return driver.InputBuffered(); };
  source.deadline_ms = [] { return -1; };
  return source;
}

namespace {

// The caller's line is a failure: the visit gets a line that carries
// nothing, and the reason.
void Fails(Transport& t, std::string error) {
  t.error = std::move(error);
  t.driver = std::make_unique<NullDriver>();
  t.description = t.error;
}

void OpenSocket(Transport& t, const TransportRequest& r, const std::string& utf8) {
  const bool raw = t.kind == TransportKind::kRawSocket;
  const int fd = raw                    ? r.raw_socket_handle
                 : r.socket_handle >= 0 ? r.socket_handle
                                        : r.door32_handle;
  // A socket the BBS did not connect (its listening socket, one never
  // connected, a datagram socket) would read as a caller gone at once.
  if (const std::string fault = CallerSocketFault(fd); !fault.empty()) {
    Fails(t, "Descriptor " + std::to_string(fd) + " is not the caller's connection: " + fault +
                 "; the BBS must hand over the connected socket.");
    return;
  }
  t.driver = MakeSocketDriver(fd, r.utf8, raw);
  t.description = std::string(raw ? "Caller on raw socket " : "Caller on telnet socket ") +
                  std::to_string(fd) + utf8 + ".";
}

void ConnectToTheHost(Transport& t, const TransportRequest& r, const std::string& utf8) {
  std::optional<HostAddress> host = ParseHostAddress(r.host_socket, t.error);
  const int fd = host ? ConnectToHost(*host, kHostConnectTimeoutMs, t.error) : -1;
  if (fd < 0) {
    // One line of the log (61 characters) for the common case.
    const std::string where = host ? HostAddressText(*host) : "the host";
    Fails(t, "Cannot connect to " + where + ": " + t.error + ".");
    return;
  }
  t.driver = MakeSocketDriver(fd, r.utf8, true);
  t.description = "Caller on the host's socket " + HostAddressText(*host) + utf8 + ".";
}

void OpenSerialLine(Transport& t, const TransportRequest& r, const std::string& utf8) {
  // /D and /C name the line whatever DOOR32.SYS says.
  const bool switches = !r.serial_device.empty() || r.com_port > 0;
  if (!switches && Door32Serial(r) == Door32SerialLine::kHandle) {
    t.driver = MakeInheritedSerialDriver(r.door32_handle, r.utf8);
    t.description =
        "Caller on the BBS's serial line " + std::to_string(r.door32_handle) + utf8 + ".";
    return;
  }
  const uint8_t com_port = r.com_port > 0 ? r.com_port : static_cast<uint8_t>(r.door32_handle);
  const std::string device =
      r.serial_device.empty() ? DefaultSerialDevice(com_port) : r.serial_device;
  t.driver = MakeSerialDriver(device, r.utf8);
  t.description = "Caller on serial device " + device + utf8 + ".";
}

void NoLine(Transport& t, const TransportRequest& r) {
  if (!r.local && !r.switch_error.empty()) {
    Fails(t, r.switch_error);
    return;
  }
  t.driver = std::make_unique<NullDriver>();
  t.description =
      r.local ? "Local mode, no line."
              : "No line for the caller: give /X, /H<n>, /I<n>, /S<port>, /D<path> or a COM port.";
}

}  // namespace

Transport MakeTransport(const TransportRequest& r) {
  Transport t;
  t.kind = ChooseTransport(r);
  const std::string utf8 = r.utf8 ? ", UTF-8" : "";
  switch (t.kind) {
    case TransportKind::kStdio:
      t.driver = MakeStdioDriver(r.utf8);
      t.description = "Caller on standard input and output" + utf8 + ".";
      break;
    case TransportKind::kSocket:
    case TransportKind::kRawSocket:
      OpenSocket(t, r, utf8);
      break;
    case TransportKind::kHostSocket:
      ConnectToTheHost(t, r, utf8);
      break;
    case TransportKind::kSerial:
      OpenSerialLine(t, r, utf8);
      break;
    case TransportKind::kNone:
      NoLine(t, r);
      break;
  }
  t.source = PollSourceFor(*t.driver);
  return t;
}

}  // namespace comm
