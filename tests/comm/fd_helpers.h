// SPDX-License-Identifier: MIT
// Real descriptor pairs for the transport tests: a pty, a socket pair, a
// loopback TCP connection, a pipe; and reading with a deadline.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace test {

// Closes on destruction; -1 is nothing.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // Leaves -1 in the source, so a descriptor has one owner and is closed once.
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  // The exchange empties o before Reset runs. On a self-move, Reset therefore sees -1, closes
  // nothing and stores the same number back.
  Fd& operator=(Fd&& o) noexcept {
    Reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  // The old descriptor is closed before the new number is stored, so never pass the number already
  // held.
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct PtyPair {
  Fd master;
  Fd slave;
  std::string slave_path;
};

// O_NOCTTY keeps either end from becoming the test process's controlling terminal. The slave can
// be opened only after grantpt and unlockpt have succeeded on the master.
inline PtyPair OpenPty() {
  PtyPair p;
  p.master = Fd(posix_openpt(O_RDWR | O_NOCTTY));
  if (p.master.get() < 0 || grantpt(p.master.get()) < 0 || unlockpt(p.master.get()) < 0)
    throw std::runtime_error("no pty");
  // ptsname returns storage that a later call may overwrite, so the path is copied at once.
  p.slave_path = ptsname(p.master.get());
  p.slave = Fd(open(p.slave_path.c_str(), O_RDWR | O_NOCTTY));
  if (p.slave.get() < 0) throw std::runtime_error("no pty slave");
  return p;
}

inline std::pair<Fd, Fd> SocketPair() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) throw std::runtime_error("socketpair");
  return {Fd(sv[0]), Fd(sv[1])};
}

// The first of the pair is the read end, the second the write end.
inline std::pair<Fd, Fd> Pipe() {
  int p[2];
  if (pipe(p) < 0) throw std::runtime_error("pipe");
  return {Fd(p[0]), Fd(p[1])};
}

// A listening socket on 127.0.0.1, on a port the system picks.
inline Fd ListenOnLoopback(uint16_t& port, int backlog = 1) {
  Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
      listen(listener.get(), backlog) < 0 ||
      getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) < 0)
    throw std::runtime_error("listen");
  port = ntohs(addr.sin_port);
  return listener;
}

// A host that listens but has taken none of its callers: its queue of
// connections not yet accepted is full (backlog 0, one connection waiting),
// so the system drops a further connect's handshake and that connect waits.
struct FullListener {
  uint16_t port = 0;
  Fd listener;
  Fd waiting;  // the connection that fills the queue
};
inline FullListener ListenWithAFullQueue() {
  FullListener l;
  l.listener = ListenOnLoopback(l.port, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(l.port);
  l.waiting = Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connect(l.waiting.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
    throw std::runtime_error("connect");
  return l;
}

// A loopback TCP connection: {the door's accepted end, the client's end}.
inline std::pair<Fd, Fd> TcpPair() {
  uint16_t port = 0;
  Fd listener = ListenOnLoopback(port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  Fd client(socket(AF_INET, SOCK_STREAM, 0));
  if (connect(client.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
    throw std::runtime_error("connect");
  Fd server(accept(listener.get(), nullptr, nullptr));
  if (server.get() < 0) throw std::runtime_error("accept");
  return {std::move(server), std::move(client)};
}

inline void WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A short write is continued from done, but any error throws, including EAGAIN on a
    // non-blocking descriptor.
    if (n <= 0) throw std::runtime_error("write");
    done += static_cast<size_t>(n);
  }
}

// Reads from fd until pred holds on everything read, or the deadline passes.
inline std::string ReadUntil(int fd, const std::function<bool(const std::string&)>& pred,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + limit;
  // The predicate is tried on the empty string first, so one that already holds returns without
  // reading.
  while (!pred(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to test the clock again.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    // End of file or an error also ends the wait, so callers must check what they got.
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// May return more than n bytes, since each read takes up to 4096, or fewer at the deadline or end
// of file.
inline std::string ReadBytes(int fd, size_t n) {
  return ReadUntil(fd, [n](const std::string& s) { return s.size() >= n; });
}

// Whatever arrives within a short while (for "nothing arrives").
inline std::string ReadFor(int fd, std::chrono::milliseconds span) {
  return ReadUntil(
      fd, [](const std::string&) { return false; }, span);
}

// Polls cond (which may do I/O) until it holds or the deadline passes.
inline bool Eventually(const std::function<bool()>& cond,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    // The deadline is checked only after cond has failed, so cond runs at least once even with a
    // zero limit.
    if (std::chrono::steady_clock::now() > end) return false;
    // With no descriptors to watch, this poll is just a 5 ms sleep.
    pollfd none{-1, 0, 0};
    poll(&none, 0, 5);
  }
  return true;
}

}  // namespace test
