// SPDX-License-Identifier: MIT
// What the Windows bodies of the platform and comm services share: handles
// carried in the int slots the services use for descriptors, error numbers
// in errno terms, and the sockets library. Only *_win.cpp files include it.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <cstdint>

// Old Windows headers make Yield() a macro for nothing; the door's waiter
// has a Yield of its own.
#undef Yield

namespace platform::win {

// Kernel handles fit in 32 bits (they are shared with 32-bit processes), so
// a HANDLE or SOCKET travels in an int; -1 is INVALID_HANDLE_VALUE.
inline HANDLE ToHandle(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}
inline int FromHandle(HANDLE h) {
  return static_cast<int>(reinterpret_cast<intptr_t>(h));
}
// The handle a descriptor slot names: 0, 1 and 2 are the standard handles,
// any other number is a handle itself.
inline HANDLE HandleOfSlot(int fd) {
  switch (fd) {
    case 0:
      return GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return GetStdHandle(STD_ERROR_HANDLE);
    default:
      return ToHandle(fd);
  }
}
inline SOCKET ToSocket(int fd) {
  return static_cast<SOCKET>(static_cast<uintptr_t>(static_cast<uint32_t>(fd)));
}
inline int FromSocket(SOCKET s) {
  return static_cast<int>(static_cast<uint32_t>(s));
}

// The errno value closest to a Windows or Winsock error code.
int ErrnoFromWin32(DWORD err);
int ErrnoFromWinsock(int err);
// Sets errno from GetLastError() and returns it.
int SetErrnoFromLastError();

// Starts the sockets library once per process; false when it cannot start.
bool StartSockets();
// Whether fd holds a socket handle.
bool IsSocket(int fd);

// The event that tells a waiter about a socket's readiness (read, write,
// accept, close). Associating it makes the socket non-blocking; every wait
// on it goes through here so the socket has one event only.
HANDLE SocketEvent(int fd);
// Takes the recorded network events (FD_READ, FD_WRITE, FD_CLOSE, ...) of a
// socket and clears them and its event; 0 when none.
long TakeSocketEvents(int fd);
// Ends the association: the socket is blocking again, as it was handed to
// us, and its event is freed.
void ReleaseSocket(int fd);

// The event the signal watch sets when a console control event arrives;
// nullptr before it is installed.
HANDLE SignalEvent();

}  // namespace platform::win
