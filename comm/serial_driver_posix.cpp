// SPDX-License-Identifier: MIT
#include "comm/serial_driver.h"
#include "platform/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace comm {

namespace {

// The kernel's "no such ioctl for this driver", which some drivers let out.
constexpr int kENoIoctlCmd = 515;

bool NoModemLines(int err) {
  return err == ENOTTY || err == EINVAL || err == kENoIoctlCmd;
}

// What names a line the BBS handed over: its device, where it has one.
std::string LineName(int fd) {
  const char* name = ttyname(fd);
  return name != nullptr ? name : "descriptor " + std::to_string(fd);
}

}  // namespace

std::optional<speed_t> TermiosSpeed(int32_t bps) {
  switch (bps) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    default:
      return std::nullopt;
  }
}

SerialDriver::SerialDriver(std::string device, bool utf8) : SerialLine(std::move(device), utf8) {}

SerialDriver::SerialDriver(int fd, bool utf8) : SerialLine(LineName(fd), utf8), inherited_fd_(fd) {}

SerialDriver::~SerialDriver() {
  Close();
}

void SerialDriver::SetSpeed(int32_t bps) {
  speed_ = TermiosSpeed(bps);
  ClearNote();
  if (!speed_) {
    speed_ = TermiosSpeed(kFallbackBps);
    NoteFallback(bps);
  }
  ApplySpeed();
}

void SerialDriver::ApplySpeed() {
  termios* t = tty_.Current();
  if (t == nullptr || !speed_) return;
  cfsetispeed(t, *speed_);
  cfsetospeed(t, *speed_);
  tty_.Apply();
}

bool SerialDriver::OpenTransport() {
  if (CarrierLost()) return false;
  if (fd_ < 0 && inherited_fd_ >= 0) {
    inherited_flags_ = fcntl(inherited_fd_, F_GETFL);
    if (inherited_flags_ < 0 || fcntl(inherited_fd_, F_SETFL, inherited_flags_ | O_NONBLOCK) < 0)
      return false;
    fd_ = in_fd_ = out_fd_ = inherited_fd_;
    inherited_fd_ = -1;
  } else if (fd_ < 0) {
    // Non-blocking open: a line without carrier must not hold us here.
    do {
      fd_ = open(Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return false;
    in_fd_ = out_fd_ = fd_;
  }
  if (!tty_.Saved() && !tty_.MakeRaw(fd_, /*line=*/true)) {
    CloseTransport();
    return false;  // not a terminal device
  }
  ApplySpeed();
  reads_safe_ = true;
  return true;
}

void SerialDriver::RestoreTransport() {
  tty_.Restore();
}

void SerialDriver::CloseTransport() {
  if (fd_ >= 0 && inherited_flags_ >= 0) fcntl(fd_, F_SETFL, inherited_flags_);
  inherited_flags_ = -1;
  if (fd_ >= 0) close(fd_);
  fd_ = in_fd_ = out_fd_ = -1;
  reads_safe_ = false;
}

bool SerialDriver::LineCarrier() {
  if (fd_ < 0) return false;
  if (!HasModemLines()) return true;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) == 0) return (lines & TIOCM_CD) != 0;
  if (NoModemLines(errno)) {
    LosesModemLines();
    return true;
  }
  return false;
}

void SerialDriver::LowerDtr() {
  if (fd_ < 0) return;
  // The goodbye first, read by the other side before the line goes.
  Push();
  Settle();
  int dtr = TIOCM_DTR;
  if (ioctl(fd_, TIOCMBIC, &dtr) < 0 && NoModemLines(errno)) LosesModemLines();
}

void SerialDriver::RaiseDtr() {
  if (fd_ < 0) return;
  int dtr = TIOCM_DTR;
  if (ioctl(fd_, TIOCMBIS, &dtr) < 0 && NoModemLines(errno)) LosesModemLines();
}

void SerialDriver::DrainFifo() {
  while (tcdrain(fd_) < 0 && errno == EINTR && !platform::SignalWaiting()) {
  }
}

int SerialDriver::DeviceOutputQueued() {
  int queued = 0;
  if (fd_ < 0 || ioctl(fd_, TIOCOUTQ, &queued) < 0) return -1;
  return queued;
}

void SerialDriver::PurgeDevice() {
  if (fd_ >= 0) tcflush(fd_, TCOFLUSH);
}

}  // namespace comm
