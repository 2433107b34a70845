// SPDX-License-Identifier: MIT
#include <cerrno>

#include "comm/fd_driver.h"

#include <algorithm>

#include "platform/system_win.h"

namespace comm {

// A handle says nothing of what it still holds unless its driver knows how
// to ask (the COM port's queue). The BBS's socket needs no wait: the door
// never closes it, and the BBS closes it when it is done.
int FdDriver::LineQueued() {
  return 0;
}

FdDriver::LineWait FdDriver::WatchLine(int ms) {
  HANDLE signal = platform::win::SignalEvent();
  if (signal == nullptr) {
    ::Sleep(static_cast<DWORD>(std::max(ms, 0)));
    return LineWait::kQuiet;
  }
  return WaitForSingleObject(signal, static_cast<DWORD>(std::max(ms, 0))) == WAIT_OBJECT_0
             ? LineWait::kInterrupted
             : LineWait::kQuiet;
}

// The Windows drivers read and write their handles themselves; a driver
// that does not has nothing to read or write.
ssize_t FdDriver::ReadSome(char*, size_t) {
  errno = EBADF;
  return -1;
}

ssize_t FdDriver::WriteSome(const char*, size_t) {
  errno = EBADF;
  return -1;
}

}  // namespace comm
