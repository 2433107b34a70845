// SPDX-License-Identifier: MIT
#include "comm/serial_driver.h"
#include "comm/socket_driver.h"
#include "comm/stdio_driver.h"
#include "comm/transport.h"

#include <fcntl.h>
#include <unistd.h>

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

bool IsInheritedSerialLine(int value) {
  return value > STDERR_FILENO && fcntl(value, F_GETFD) >= 0 && isatty(value) == 1;
}

std::string DefaultSerialDevice(uint8_t com_port) {
  return "/dev/ttyS" + std::to_string(com_port > 0 ? com_port - 1 : 0);
}

}  // namespace comm
