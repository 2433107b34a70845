// SPDX-License-Identifier: MIT
#include "comm/host_socket.h"

namespace comm {

// Windows BBSes hand the caller over as a socket or a COM port; the door
// does not connect out there.
int ConnectToHost(const HostAddress&, int, std::string& error) {
  error = "connecting to the host is not available on Windows";
  return -1;
}

}  // namespace comm
