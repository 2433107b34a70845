#include "platform/waiter.h"

#include <poll.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace platform {

WriteReadiness WaitWritable(int fd, int timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) return errno == EINTR ? WriteReadiness::kInterrupted : WriteReadiness::kHungUp;
  if (r == 0) return WriteReadiness::kTimedOut;
  if ((p.revents & (POLLERR | POLLNVAL)) != 0 || (p.revents & (POLLHUP | POLLOUT)) == POLLHUP)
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
  // An absolute deadline, so a signal part-way through costs no extra time.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void PollWaiter::Yield() {
  ::sched_yield();
}

}  // namespace platform
