#include <unistd.h>

#include "comm/fd_driver.h"

namespace comm {

ssize_t FdDriver::ReadSome(char* buf, size_t len) {
  return read(in_fd_, buf, len);
}

ssize_t FdDriver::WriteSome(const char* buf, size_t len) {
  return write(out_fd_, buf, len);
}

}  // namespace comm
