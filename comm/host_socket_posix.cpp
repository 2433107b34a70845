// SPDX-License-Identifier: MIT
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "comm/host_socket.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace comm {

namespace {

int Fail(int fd, int err, std::string& error) {
  if (fd >= 0) close(fd);
  error = std::strerror(err);
  return -1;
}

}  // namespace

int ConnectToHost(const HostAddress& host, int timeout_ms, std::string& error) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (host.ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(host.port);
    if (inet_pton(AF_INET6, host.address.c_str(), &a->sin6_addr) != 1)
      return Fail(-1, EINVAL, error);
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(host.port);
    if (inet_pton(AF_INET, host.address.c_str(), &a->sin_addr) != 1)
      return Fail(-1, EINVAL, error);
    length = sizeof *a;
  }
  // Non-blocking, so the wait for the host is a bounded poll; the driver's
  // reads and writes are non-blocking per call anyway.
  const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Fail(-1, errno, error);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) < 0) {
    if (errno != EINPROGRESS && errno != EINTR) return Fail(fd, errno, error);
    const int64_t deadline = platform::MonotonicNowMs() + timeout_ms;
    for (;;) {
      // A host whose queue is full keeps the connect waiting; a signal (the
      // BBS or the system stopping the door) must not wait with it.
      if (platform::SignalWaiting()) {
        close(fd);
        error = "stopped by a signal";
        return -1;
      }
      const int64_t left = deadline - platform::MonotonicNowMs();
      if (left <= 0) return Fail(fd, ETIMEDOUT, error);
      pollfd p[2] = {{fd, POLLOUT, 0}, {platform::SignalWakeFd(), POLLIN, 0}};
      const int r = poll(p, 2, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return Fail(fd, errno, error);
      if (p[0].revents != 0) break;
    }
    int err = 0;
    socklen_t err_length = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_length) < 0) return Fail(fd, errno, error);
    if (err != 0) return Fail(fd, err, error);
  }
  // A screen goes out in one write; small echoes must not wait for an ack.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace comm
