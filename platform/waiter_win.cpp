// SPDX-License-Identifier: MIT
#include "platform/waiter.h"

#include <algorithm>

#include "platform/system_win.h"

namespace platform {

WriteReadiness WaitWritable(int fd, int timeout_ms) {
  HANDLE handles[2];
  DWORD count = 0;
  const bool socket = win::IsSocket(fd);
  if (socket) {
    HANDLE ev = win::SocketEvent(fd);
    if (ev == nullptr) return WriteReadiness::kHungUp;
    handles[count++] = ev;
  }
  if (HANDLE sig = win::SignalEvent()) handles[count++] = sig;
  const DWORD wait = static_cast<DWORD>(std::max(timeout_ms, 0));
  if (count == 0) {
    ::Sleep(wait);
    return WriteReadiness::kTimedOut;
  }
  const DWORD r = WaitForMultipleObjects(count, handles, FALSE, wait);
  if (r == WAIT_TIMEOUT) return WriteReadiness::kTimedOut;
  if (socket && r == WAIT_OBJECT_0) {
    // The event also reports input; taking it is harmless, as the next read
    // asks the socket itself.
    return (win::TakeSocketEvents(fd) & FD_CLOSE) != 0 ? WriteReadiness::kHungUp
                                                       : WriteReadiness::kWritable;
  }
  if (r == WAIT_FAILED) return WriteReadiness::kHungUp;
  return WriteReadiness::kInterrupted;
}

void PollWaiter::WaitForInput(int timeout_ms) {
  int timeout = std::max(timeout_ms, 0);
  std::vector<HANDLE> handles;
  std::vector<int> sockets;  // per handle: the socket it reports on, or -1
  for (const Source& s : sources_) {
    // Input already decoded would never show on the handle again.
    if (s.pending && s.pending()) return;
    if (s.fd) {
      const int fd = s.fd();
      if (fd >= 0 && handles.size() < MAXIMUM_WAIT_OBJECTS) {
        if (win::IsSocket(fd)) {
          if (HANDLE ev = win::SocketEvent(fd)) {
            handles.push_back(ev);
            sockets.push_back(fd);
          }
        } else {
          handles.push_back(win::ToHandle(fd));
          sockets.push_back(-1);
        }
      }
    }
    if (s.deadline_ms) {
      const int due = s.deadline_ms();
      if (due >= 0) timeout = std::min(timeout, due);
    }
  }
  if (handles.empty()) {
    if (timeout > 0) ::Sleep(static_cast<DWORD>(timeout));
    return;
  }
  const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                         static_cast<DWORD>(timeout));
  // A socket's event stays set until its events are taken; the socket
  // itself is read by its owner next, which arms the event again for what
  // is still waiting.
  if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size()) {
    const int socket = sockets[r - WAIT_OBJECT_0];
    if (socket >= 0) win::TakeSocketEvents(socket);
  }
}

void PollWaiter::Sleep(int ms) {
  if (ms <= 0) return;
  // Input does not shorten the pause, a signal does: the door acts on it at
  // once instead of after the pause.
  if (HANDLE sig = win::SignalEvent()) {
    WaitForSingleObject(sig, static_cast<DWORD>(ms));
  } else {
    ::Sleep(static_cast<DWORD>(ms));
  }
}

void PollWaiter::Yield() {
  SwitchToThread();
}

}  // namespace platform
