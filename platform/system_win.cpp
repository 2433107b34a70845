// SPDX-License-Identifier: MIT
#include "platform/system_win.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace platform::win {

namespace {

// Sockets and their events. The association belongs to the socket, which
// any part of the door may wait on, so the table is process-wide; it is
// touched only here, under its lock.
struct SocketEvents {
  std::mutex lock;
  std::map<int, HANDLE> events;
};

SocketEvents& Table() {
  static SocketEvents table;
  return table;
}

}  // namespace

int ErrnoFromWin32(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_READY:
      return ENXIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

int ErrnoFromWinsock(int err) {
  switch (err) {
    case WSAEWOULDBLOCK:
    case WSAEINPROGRESS:
      return EAGAIN;
    case WSAEINTR:
      return EINTR;
    case WSAENOTSOCK:
    case WSAEBADF:
      return EBADF;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
      return ECONNRESET;
    case WSAESHUTDOWN:
    case WSAENOTCONN:
      return EPIPE;
    case WSAEMFILE:
      return EMFILE;
    case WSAENOBUFS:
      return ENOBUFS;
    case WSAECONNREFUSED:
      return ECONNREFUSED;
    case WSAEACCES:
      return EACCES;
    default:
      return EIO;
  }
}

int SetErrnoFromLastError() {
  errno = ErrnoFromWin32(GetLastError());
  return errno;
}

bool StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

bool IsSocket(int fd) {
  if (fd < 0 || !StartSockets()) return false;
  int type = 0;
  int len = sizeof type;
  return getsockopt(ToSocket(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

HANDLE SocketEvent(int fd) {
  SocketEvents& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.events.find(fd);
  if (it != t.events.end()) return it->second;
  HANDLE ev = WSACreateEvent();
  if (ev == WSA_INVALID_EVENT) return nullptr;
  if (WSAEventSelect(ToSocket(fd), ev, FD_READ | FD_WRITE | FD_ACCEPT | FD_CLOSE | FD_CONNECT) !=
      0) {
    WSACloseEvent(ev);
    return nullptr;
  }
  t.events.emplace(fd, ev);
  return ev;
}

long TakeSocketEvents(int fd) {
  HANDLE ev = SocketEvent(fd);
  if (ev == nullptr) return 0;
  WSANETWORKEVENTS happened{};
  if (WSAEnumNetworkEvents(ToSocket(fd), ev, &happened) != 0) return FD_CLOSE;
  return happened.lNetworkEvents;
}

void ReleaseSocket(int fd) {
  SocketEvents& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.events.find(fd);
  if (it == t.events.end()) return;
  WSAEventSelect(ToSocket(fd), nullptr, 0);
  u_long blocking = 0;
  ioctlsocket(ToSocket(fd), FIONBIO, &blocking);
  WSACloseEvent(it->second);
  t.events.erase(it);
}

}  // namespace platform::win
