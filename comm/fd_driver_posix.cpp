// SPDX-License-Identifier: MIT
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "comm/fd_driver.h"

namespace comm {

namespace {

// The majors of the pty slaves /dev/pts hands out.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

}  // namespace

int FdDriver::LineQueued() {
  struct stat st {};
  if (out_fd_ < 0 || fstat(out_fd_, &st) < 0) return -1;
  int queued = 0;
  if (S_ISSOCK(st.st_mode)) {
    // Sent but not yet taken (a local socket) or not yet acknowledged (TCP).
    return ioctl(out_fd_, TIOCOUTQ, &queued) == 0 ? queued : -1;
  }
  if (S_ISFIFO(st.st_mode)) {
    // A pipe tells either end what is still in it.
    return ioctl(out_fd_, FIONREAD, &queued) == 0 ? queued : -1;
  }
  if (S_ISCHR(st.st_mode) && isatty(out_fd_)) {
    // A pty slave always says 0: what its master has not read yet is not
    // counted anywhere this side can see.
    const unsigned maj = major(st.st_rdev);
    if (maj >= kPtySlaveMajorFirst && maj <= kPtySlaveMajorLast) return -1;
    return ioctl(out_fd_, TIOCOUTQ, &queued) == 0 ? queued : -1;
  }
  return -1;
}

FdDriver::LineWait FdDriver::WatchLine(int ms) {
  // No events asked: only a hang-up or an error ends the wait early.
  pollfd p{out_fd_, 0, 0};
  const int r = poll(&p, 1, ms);
  if (r < 0 && errno == EINTR) return LineWait::kInterrupted;
  if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return LineWait::kHungUp;
  return LineWait::kQuiet;
}

ssize_t FdDriver::ReadSome(char* buf, size_t len) {
  return read(in_fd_, buf, len);
}

ssize_t FdDriver::WriteSome(const char* buf, size_t len) {
  return write(out_fd_, buf, len);
}

}  // namespace comm
