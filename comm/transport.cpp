#include "comm/transport.h"

#include "comm/host_socket.h"

namespace comm {

bool SwitchesForceRemote(bool local_switch, const LineSwitches& line) {
  return !local_switch &&
         (line.stdio || line.socket_handle >= 0 || line.raw_socket_handle >= 0 || line.host_socket);
}

namespace {

// The COM port DOOR32.SYS names for a serial caller, 0 for none.
uint8_t Door32ComPort(const TransportRequest& r) {
  if (r.door32_comm_type != 1 || r.door32_handle < 1 || r.door32_handle > 255) return 0;
  return static_cast<uint8_t>(r.door32_handle);
}

}  // namespace

TransportKind ChooseTransport(const TransportRequest& r) {
  if (r.local) return TransportKind::kNone;
  if (r.stdio) return TransportKind::kStdio;
  if (r.socket_handle >= 0) return TransportKind::kSocket;
  if (r.raw_socket_handle >= 0) return TransportKind::kRawSocket;
  if (!r.host_socket.empty()) return TransportKind::kHostSocket;
  if (r.door32_comm_type == 2 && r.door32_handle >= 0) return TransportKind::kSocket;
  if (!r.serial_device.empty() || r.com_port > 0 || Door32ComPort(r) > 0)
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

Transport MakeTransport(const TransportRequest& r) {
  Transport t;
  t.kind = ChooseTransport(r);
  const std::string utf8 = r.utf8 ? ", UTF-8" : "";
  switch (t.kind) {
    case TransportKind::kStdio:
      t.driver = MakeStdioDriver(r.utf8);
      t.description = "Caller on standard input and output" + utf8 + ".";
      break;
    case TransportKind::kSocket: {
      const int fd = r.socket_handle >= 0 ? r.socket_handle : r.door32_handle;
      t.driver = MakeSocketDriver(fd, r.utf8);
      t.description = "Caller on telnet socket " + std::to_string(fd) + utf8 + ".";
      break;
    }
    case TransportKind::kRawSocket:
      t.driver = MakeSocketDriver(r.raw_socket_handle, r.utf8, true);
      t.description = "Caller on raw socket " + std::to_string(r.raw_socket_handle) + utf8 + ".";
      break;
    case TransportKind::kHostSocket: {
      std::optional<HostAddress> host = ParseHostAddress(r.host_socket, t.error);
      const int fd = host ? ConnectToHost(*host, kHostConnectTimeoutMs, t.error) : -1;
      if (fd < 0) {
        // One line of the log (61 characters) for the common case.
        const std::string where = host ? HostAddressText(*host) : "the host";
        t.error = "Cannot connect to " + where + ": " + t.error + ".";
        t.driver = std::make_unique<NullDriver>();
        t.description = t.error;
        break;
      }
      t.driver = MakeSocketDriver(fd, r.utf8, true);
      t.description = "Caller on the host's socket " + HostAddressText(*host) + utf8 + ".";
      break;
    }
    case TransportKind::kSerial: {
      const uint8_t com_port = r.com_port > 0 ? r.com_port : Door32ComPort(r);
      const std::string device =
          r.serial_device.empty() ? DefaultSerialDevice(com_port) : r.serial_device;
      t.driver = MakeSerialDriver(device, r.utf8);
      t.description = "Caller on serial device " + device + utf8 + ".";
      break;
    }
    case TransportKind::kNone:
      t.driver = std::make_unique<NullDriver>();
      t.description =
          r.local ? "Local mode, no line."
                  : "No line for the caller: give /X, /H<n>, /I<n>, /S<port>, /D<path> or a "
                    "COM port.";
      break;
  }
  t.source = PollSourceFor(*t.driver);
  return t;
}

}  // namespace comm
