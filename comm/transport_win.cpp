// SPDX-License-Identifier: MIT
#include "comm/com_port_driver.h"
#include "comm/socket_driver.h"
#include "comm/transport.h"
#include "platform/system_win.h"

namespace comm {

// A Windows BBS hands a caller over as a socket or a COM port, not as
// standard input and output; /X finds no line there.
std::unique_ptr<LineDriver> MakeStdioDriver(bool) {
  return std::make_unique<NullDriver>();
}

std::unique_ptr<LineDriver> MakeSocketDriver(int handle, bool utf8, bool raw) {
  return std::make_unique<SocketDriver>(handle, utf8,
                                        raw ? SocketProtocol::kRaw : SocketProtocol::kTelnet);
}

std::unique_ptr<LineDriver> MakeSerialDriver(const std::string& device, bool utf8) {
  return std::make_unique<ComPortDriver>(device, utf8);
}

std::unique_ptr<LineDriver> MakeInheritedSerialDriver(int handle, bool utf8) {
  return std::make_unique<ComPortDriver>(platform::win::ToHandle(handle), utf8);
}

std::string CallerSocketFault(int) {
  return "";
}

bool IsInheritedSerialLine(int value) {
  if (value <= 0) return false;
  const HANDLE h = platform::win::ToHandle(value);
  if (GetFileType(h) != FILE_TYPE_CHAR) return false;
  DCB state{};
  state.DCBlength = sizeof state;
  return GetCommState(h, &state) != 0;
}

std::string DefaultSerialDevice(uint8_t com_port) {
  return "\\\\.\\COM" + std::to_string(com_port > 0 ? com_port : 1);
}

}  // namespace comm
