// SPDX-License-Identifier: MIT
// The caller's socket as a Windows BBS hands it over: a handle the door
// inherited (DOOR32.SYS comm type 2, or /H<handle>). The BBS owns that
// handle before and after the door, and the door never closes it. It works
// on a duplicate of its own instead, made through Winsock: Winsock then
// knows the socket as one of this process's (some Winsock implementations
// refuse calls on a socket a process only inherited), and closing the
// duplicate at the end leaves the connection to the BBS. The socket is
// given back as it was handed over: blocking, no event attached.
#include <cerrno>

#include "comm/socket_driver.h"
#include "platform/system_win.h"

namespace comm {

namespace win = platform::win;

namespace {

// A descriptor of our own for the socket behind handle; -1 when the handle
// is not a socket.
int DuplicateSocket(int handle) {
  if (handle < 0 || !win::StartSockets()) return -1;
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(win::ToSocket(handle), GetCurrentProcessId(), &info) != 0) return -1;
  const SOCKET own = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info,
                                0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (own == INVALID_SOCKET) return -1;
  return win::FromSocket(own);
}

}  // namespace

bool SocketDriver::OpenTransport() {
  if (CarrierLost() || in_fd_ < 0) return false;
  const bool first = !greeted_;
  if (first) {
    // From here on the driver's descriptor is its own duplicate.
    const int own = DuplicateSocket(in_fd_);
    if (own < 0) return false;
    in_fd_ = out_fd_ = own;
    greeted_ = true;
  }
  // Attaching the socket's event makes it non-blocking, which every read
  // and write below relies on.
  if (win::SocketEvent(in_fd_) == nullptr) return false;
  reads_safe_ = true;
  if (first && protocol_ == SocketProtocol::kTelnet) {
    QueueRaw(telnet_.Greeting());
    Push();
  }
  return true;
}

void SocketDriver::CloseTransport() {
  // Only the duplicate is ours (made with the greeting); the handle we were
  // given, when it was never opened, stays as it is.
  if (in_fd_ >= 0 && greeted_) {
    win::ReleaseSocket(in_fd_);
    closesocket(win::ToSocket(in_fd_));
  }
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
