// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace platform {

namespace {

// A signal handler is process-wide and receives no context pointer, so what
// it records has to live at file scope. It is kept to these few lock-free
// atomics, touched only here; everything else reads it through SignalWatch.
std::atomic<int> first_signal{0};
std::atomic<int> pipe_read{-1};
std::atomic<int> pipe_write{-1};
std::atomic<bool> interrupt_ends{true};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler needs lock-free atomics");

void Record(int sig) {
  int saved_errno = errno;
  int expected = 0;
  first_signal.compare_exchange_strong(expected, sig);
  int fd = pipe_write.load();
  if (fd >= 0) {
    char byte = static_cast<char>(sig);
    // A full pipe already wakes the waiter; losing this byte costs nothing.
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void Handle(int sig) {
  Record(sig);
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Interrupted reads and writes resume; poll() still wakes, and the pipe
  // wakes it in any case.
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

bool SignalWaiting() {
  return first_signal.load() != 0;
}

int SignalWakeFd() {
  return pipe_read.load();
}

SignalMeaning MeaningOf(int sig) {
  switch (sig) {
    case SIGHUP:
    case SIGPIPE:
      return SignalMeaning::kHangup;
    case SIGTERM:
      return SignalMeaning::kTerminate;
    case SIGINT:
      return SignalMeaning::kInterrupt;
    default:
      return SignalMeaning::kNone;
  }
}

void SignalWatch::Install() {
  if (pipe_read.load() < 0) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      pipe_read.store(fds[0]);
      pipe_write.store(fds[1]);
    }
  }
  SetHandler(SIGTERM, Handle);
  SetHandler(SIGHUP, Handle);
  // Caught rather than ignored: a write to a vanished reader fails with
  // EPIPE where it happens, and the visit still learns that it should end.
  SetHandler(SIGPIPE, Handle);
  SetHandler(SIGINT, interrupt_ends.load() ? Handle : SIG_IGN);
}

int SignalWatch::PollFd() const {
  return pipe_read.load();
}

int SignalWatch::Take() {
  // The key checks ask once per character of a display file: with nothing
  // recorded there is nothing in the pipe either, and no system call.
  const int sig = first_signal.exchange(0);
  if (sig == 0) return 0;
  int fd = pipe_read.load();
  if (fd >= 0) {
    char buf[64];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
  // A signal that came while draining has lost its byte: give it one back,
  // so the next wait still wakes for it.
  int write_fd = pipe_write.load();
  if (first_signal.load() != 0 && write_fd >= 0) {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(write_fd, &byte, 1);
  }
  return sig;
}

void SignalWatch::Raise(int sig) {
  Record(sig);
}

void SignalWatch::SetInterruptEnds(bool ends) {
  interrupt_ends.store(ends);
  if (pipe_read.load() >= 0) SetHandler(SIGINT, ends ? Handle : SIG_IGN);
}

}  // namespace platform
