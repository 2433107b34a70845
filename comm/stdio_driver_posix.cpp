// SPDX-License-Identifier: MIT
#include "comm/stdio_driver.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace comm {

namespace {

// The flags before the change, or -1 when the descriptor is not valid.
int MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

StdioDriver::StdioDriver(bool utf8, int in_fd, int out_fd) : FdDriver(utf8) {
  in_fd_ = in_fd;
  out_fd_ = out_fd;
}

StdioDriver::~StdioDriver() {
  Close();
}

bool StdioDriver::OpenTransport() {
  if (CarrierLost()) return false;
  if (fcntl(in_fd_, F_GETFL) < 0 || fcntl(out_fd_, F_GETFL) < 0) return false;
  if (isatty(in_fd_)) tty_in_.MakeRaw(in_fd_);
  // The same terminal on both sides is taken over once.
  if (isatty(out_fd_) && !(tty_in_.Saved() && SameTerminal(in_fd_, out_fd_)))
    tty_out_.MakeRaw(out_fd_);
  // The open file descriptions are shared with the BBS, so the flags found
  // here are put back at the restore.
  if (flags_in_ < 0) flags_in_ = MakeNonBlocking(in_fd_);
  if (flags_out_ < 0) flags_out_ = MakeNonBlocking(out_fd_);
  reads_safe_ = true;
  return true;
}

void StdioDriver::ReleaseTransport() {
  tty_out_.Restore();
  tty_in_.Restore();
}

void StdioDriver::RestoreTransport() {
  ReleaseTransport();
  reads_safe_ = false;
  // Output first: when both are one description, input's flags are the ones
  // found first and win.
  if (flags_out_ >= 0) fcntl(out_fd_, F_SETFL, flags_out_);
  if (flags_in_ >= 0) fcntl(in_fd_, F_SETFL, flags_in_);
  flags_in_ = flags_out_ = -1;
}

void StdioDriver::LowerDtr() {
  if (CarrierLost()) return;
  // The goodbye first, read by the other side before the line goes.
  Push();
  Settle();
  RestoreTransport();
  for (int fd : {in_fd_, out_fd_})
    if (IsSocket(fd)) shutdown(fd, SHUT_RDWR);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, in_fd_);
    dup2(null_fd, out_fd_);
    if (null_fd != in_fd_ && null_fd != out_fd_) close(null_fd);
  } else {
    close(in_fd_);
    close(out_fd_);
  }
  MarkLost();
}

void StdioDriver::PurgeDevice() {
  if (isatty(out_fd_)) tcflush(out_fd_, TCOFLUSH);
}

}  // namespace comm
