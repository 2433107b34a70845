// SPDX-License-Identifier: MIT
#include "platform/waiter.h"

#include <poll.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/signals.h"

namespace platform {

WriteReadiness WaitWritable(int fd, int timeout_ms) {
  // A signal that came before the wait began would not interrupt it: the
  // record and the self-pipe say so whenever it came.
  if (SignalWaiting()) return WriteReadiness::kInterrupted;
  pollfd p[2] = {{fd, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
  const int r = ::poll(p, 2, timeout_ms);
  if (r < 0) return errno == EINTR ? WriteReadiness::kInterrupted : WriteReadiness::kHungUp;
  if (r == 0) return WriteReadiness::kTimedOut;
  if ((p[1].revents & POLLIN) != 0) return WriteReadiness::kInterrupted;
  const short ev = p[0].revents;
  if ((ev & (POLLERR | POLLNVAL)) != 0 || (ev & (POLLHUP | POLLOUT)) == POLLHUP)
    return WriteReadiness::kHungUp;
  return WriteReadiness::kWritable;
}

void PollWaiter::WaitForInput(int timeout_ms) {
  int timeout = std::max(timeout_ms, 0);
  std::vector<pollfd> fds;
  fds.reserve(sources_.size());
  for (const Source& s : sources_) {
    // Input already decoded would never show on the descriptor again.
    if (s.pending && s.pending()) return;
    if (s.fd) {
      int fd = s.fd();
      if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
    }
    if (s.deadline_ms) {
      int due = s.deadline_ms();
      if (due >= 0) timeout = std::min(timeout, due);
    }
  }
  if (timeout == 0 && fds.empty()) return;
  // A signal interrupts the wait; the caller looks at what arrived either way,
  // so EINTR and readiness are handled alike.
  ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
}

void PollWaiter::Sleep(int ms) {
  if (ms <= 0) return;
  timespec until{};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
  if (until.tv_nsec >= 1'000'000'000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1'000'000'000L;
  }
  // Input does not shorten the pause, a signal does: the door acts on it at
  // once instead of after the pause. Measured against an absolute deadline,
  // so that anything else waking the poll costs no extra time.
  for (;;) {
    if (SignalWaiting()) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left_ns =
        (static_cast<long long>(until.tv_sec) - now.tv_sec) * 1'000'000'000LL +
        (until.tv_nsec - now.tv_nsec);
    if (left_ns <= 0) return;
    pollfd p{SignalWakeFd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>((left_ns + 999'999LL) / 1'000'000LL));
  }
}

void PollWaiter::Yield() {
  ::sched_yield();
}

}  // namespace platform
