// The caller's socket as a Windows BBS hands it over: a handle the door
// inherited (DOOR32.SYS comm type 2, or /H<handle>). The BBS owns the socket
// before and after the door; the door reads and writes it, and at the end
// gives it back as it was handed over (blocking, no event attached) without
// closing it, so the BBS can go on with the connection or close it itself.
#include <cerrno>

#include "comm/socket_driver.h"
#include "platform/system_win.h"

namespace comm {

namespace win = platform::win;

bool SocketDriver::OpenTransport() {
  if (CarrierLost() || in_fd_ < 0 || !win::IsSocket(in_fd_)) return false;
  // Attaching the socket's event makes it non-blocking, which every read
  // and write below relies on.
  if (win::SocketEvent(in_fd_) == nullptr) return false;
  reads_safe_ = true;
  if (!greeted_) {
    greeted_ = true;
    QueueRaw(telnet_.Greeting());
    Push();
  }
  return true;
}

void SocketDriver::CloseTransport() {
  if (in_fd_ >= 0) win::ReleaseSocket(in_fd_);
  in_fd_ = out_fd_ = -1;
}

void SocketDriver::LowerDtr() {
  if (CarrierLost()) return;
  Push();  // the goodbye first
  shutdown(win::ToSocket(in_fd_), SD_BOTH);
  MarkLost();
}

ssize_t SocketDriver::ReadSome(char* buf, size_t len) {
  const int n = recv(win::ToSocket(in_fd_), buf, static_cast<int>(len > 65536 ? 65536 : len), 0);
  if (n == SOCKET_ERROR) {
    errno = win::ErrnoFromWinsock(WSAGetLastError());
    return -1;
  }
  return n;
}

ssize_t SocketDriver::WriteSome(const char* buf, size_t len) {
  const int n = send(win::ToSocket(out_fd_), buf, static_cast<int>(len > 65536 ? 65536 : len), 0);
  if (n == SOCKET_ERROR) {
    errno = win::ErrnoFromWinsock(WSAGetLastError());
    return -1;
  }
  if (n > 0) Track(std::string_view(buf, static_cast<size_t>(n)));
  return n;
}

}  // namespace comm
