// SPDX-License-Identifier: MIT
#include "comm/tty_mode.h"

#include <errno.h>

namespace comm {

namespace {

int SetAttr(int fd, const termios& t) {
  int r;
  do {
    r = tcsetattr(fd, TCSANOW, &t);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

bool TtyMode::MakeRaw(int fd, bool line) {
  termios t{};
  if (tcgetattr(fd, &t) < 0) return false;
  if (!saved_ || fd_ != fd) {
    original_ = t;
    fd_ = fd;
    saved_ = true;
  }
  cfmakeraw(&t);
  // With VMIN 0 a non-blocking read of nothing returns 0, which we could not
  // tell from a hang-up; with VMIN 1 it fails with EAGAIN.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (line) {
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  }
  current_ = t;
  return SetAttr(fd, t) == 0;
}

bool TtyMode::Apply() {
  return saved_ && SetAttr(fd_, current_) == 0;
}

void TtyMode::Restore() {
  if (!saved_) return;
  SetAttr(fd_, original_);
  saved_ = false;
}

}  // namespace comm
