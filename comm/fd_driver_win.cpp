#include <cerrno>

#include "comm/fd_driver.h"

namespace comm {

// Nothing to wait for on Windows: the only line there is the BBS's socket,
// which the door shuts down gracefully (what it holds is still sent) and
// never closes; the BBS closes it when it is done.
int FdDriver::LineQueued() {
  return 0;
}

FdDriver::LineWait FdDriver::WatchLine(int) {
  return LineWait::kQuiet;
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
