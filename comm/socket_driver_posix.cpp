// SPDX-License-Identifier: MIT
#include <sys/socket.h>
#include <unistd.h>

#include "comm/socket_driver.h"

namespace comm {

bool SocketDriver::OpenTransport() {
  if (CarrierLost() || in_fd_ < 0) return false;
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(in_fd_, SOL_SOCKET, SO_TYPE, &type, &len) < 0) return false;
  reads_safe_ = true;
  if (protocol_ == SocketProtocol::kTelnet && !greeted_) {
    greeted_ = true;
    QueueRaw(telnet_.Greeting());
    Push();
  }
  return true;
}

void SocketDriver::CloseTransport() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = out_fd_ = -1;
}

void SocketDriver::LowerDtr() {
  if (CarrierLost()) return;
  // The goodbye first, read by the other side before the line goes.
  Push();
  Settle();
  shutdown(in_fd_, SHUT_RDWR);
  MarkLost();
}

ssize_t SocketDriver::ReadSome(char* buf, size_t len) {
  return recv(in_fd_, buf, len, MSG_DONTWAIT);
}

ssize_t SocketDriver::WriteSome(const char* buf, size_t len) {
  // MSG_NOSIGNAL: a peer that went away is an EPIPE here, not a SIGPIPE.
  const ssize_t n = send(out_fd_, buf, len, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n > 0) Track(std::string_view(buf, static_cast<size_t>(n)));
  return n;
}

}  // namespace comm
