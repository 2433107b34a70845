// SPDX-License-Identifier: MIT
#include "comm/serial_driver.h"
#include "comm/socket_driver.h"
#include "comm/stdio_driver.h"
#include "comm/transport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace comm {

std::unique_ptr<LineDriver> MakeStdioDriver(bool utf8) {
  return std::make_unique<StdioDriver>(utf8);
}

std::unique_ptr<LineDriver> MakeSocketDriver(int handle, bool utf8, bool raw) {
  return std::make_unique<SocketDriver>(handle, utf8,
                                        raw ? SocketProtocol::kRaw : SocketProtocol::kTelnet);
}

std::unique_ptr<LineDriver> MakeSerialDriver(const std::string& device, bool utf8) {
  return std::make_unique<SerialDriver>(device, utf8);
}

std::unique_ptr<LineDriver> MakeInheritedSerialDriver(int handle, bool utf8) {
  return std::make_unique<SerialDriver>(handle, utf8);
}

std::string CallerSocketFault(int handle) {
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &len) < 0) {
    if (errno == EBADF) return "it is not open";
    if (errno == ENOTSOCK) return "it is not a socket";
    return std::string("it cannot be asked what it is (") + std::strerror(errno) + ")";
  }
  if (type == SOCK_DGRAM) return "it is a datagram socket";
  if (type != SOCK_STREAM) return "it is not a stream socket";
  int listening = 0;
  len = sizeof listening;
  if (getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening != 0)
    return "it is a listening socket";
  sockaddr_storage peer{};
  socklen_t peer_len = sizeof peer;
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peer_len) < 0) {
    if (errno == ENOTCONN) return "it is a socket that is not connected";
    return std::string("it has no peer (") + std::strerror(errno) + ")";
  }
  return "";
}

bool IsInheritedSerialLine(int value) {
  return value > STDERR_FILENO && fcntl(value, F_GETFD) >= 0 && isatty(value) == 1;
}

std::string DefaultSerialDevice(uint8_t com_port) {
  return "/dev/ttyS" + std::to_string(com_port > 0 ? com_port - 1 : 0);
}

}  // namespace comm
