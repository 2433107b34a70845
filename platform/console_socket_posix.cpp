// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/console_socket.h"
#include "platform/syscall.h"

namespace platform {

namespace {

// Reads at most this much per call, so a flood from the peer cannot keep the
// door in one place.
constexpr size_t kReadChunk = 4096;
constexpr int kReadChunksPerCall = 16;

std::string ErrorText(int err) {
  return std::strerror(err);
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

int NewSocket(bool nonblocking) {
  int type = SOCK_STREAM | SOCK_CLOEXEC;
  if (nonblocking) type |= SOCK_NONBLOCK;
  return ::socket(AF_UNIX, type, 0);
}

int ConnectTo(const std::string& path, bool nonblocking) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = NewSocket(nonblocking);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    sys::Close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Binds with a umask that leaves the socket file to its owner alone: there is
// no moment at which another user could connect.
int BindOwnerOnly(int fd, const sockaddr_un& addr) {
  const mode_t old_mask = ::umask(0177);
  const int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int err = errno;
  ::umask(old_mask);
  errno = err;
  return rc;
}

}  // namespace

struct ConsoleConnection::Os {};
struct ConsoleListener::Os {};

ConsoleConnection::ConsoleConnection(int fd) : fd_(fd) {}

ConsoleConnection::~ConsoleConnection() {
  Close();
}

bool ConsoleConnection::Flush() {
  if (!IsOpen()) return false;
  size_t done = 0;
  while (done < out_.size()) {
    // MSG_NOSIGNAL: a SysOp who has gone is no SIGPIPE, which the door would
    // take for the caller's lost carrier.
    const ssize_t n =
        ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Close();
    return false;
  }
  out_.erase(0, done);
  return true;
}

void ConsoleConnection::Drain(int ms) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (IsOpen() && !out_.empty()) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long spent =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (spent >= ms) return;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(ms - spent)) < 0 && errno != EINTR) return;
    if (!Flush()) return;
  }
}

bool ConsoleConnection::Receive(std::string& into) {
  if (!IsOpen()) return false;
  char buf[kReadChunk];
  for (int i = 0; i < kReadChunksPerCall; ++i) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    Close();
    return false;
  }
  return true;
}

void ConsoleConnection::Close() {
  if (fd_ < 0) return;
  // Unread input at close would make the peer's next read fail instead of
  // showing what was sent to it last.
  char buf[kReadChunk];
  for (int i = 0; i < kReadChunksPerCall; ++i)
    if (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) <= 0) break;
  sys::Close(fd_);
  fd_ = -1;
  out_.clear();
}

ConsoleListener::ConsoleListener() = default;

ConsoleListener::~ConsoleListener() {
  Close();
}

ConsoleListener::Result ConsoleListener::Listen(const std::string& path, std::string& error) {
  Close();
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    error = "the path " + path + " is too long for a socket";
    return Result::kFailed;
  }
  const int fd = NewSocket(true);
  if (fd < 0) {
    error = ErrorText(errno);
    return Result::kFailed;
  }
  auto fail = [&](Result result, std::string why) {
    sys::Close(fd);
    error = std::move(why);
    return result;
  };

  if (BindOwnerOnly(fd, addr) != 0) {
    if (errno != EADDRINUSE) return fail(Result::kFailed, path + ": " + ErrorText(errno));
    struct stat st {};
    // Only a socket is ever taken away, and never through a symbolic link.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
      return fail(Result::kFailed, path + " exists and is not a socket");
    const int probe = ConnectTo(path, true);
    if (probe >= 0) {
      sys::Close(probe);
      return fail(Result::kInUse, "another door answers on " + path);
    }
    if (errno == EAGAIN) return fail(Result::kInUse, "another door answers on " + path);
    if (errno != ECONNREFUSED) return fail(Result::kFailed, path + ": " + ErrorText(errno));
    // Nobody listens: left behind by a door that did not end normally.
    sys::Unlink(path.c_str());
    if (BindOwnerOnly(fd, addr) != 0) return fail(Result::kFailed, path + ": " + ErrorText(errno));
  }
  // The socket was bound owner-only; look at it without following a link, so
  // nothing swapped in at the path is ever changed or taken for ours.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    const int err = errno != 0 ? errno : EEXIST;
    return fail(Result::kFailed, path + ": " + ErrorText(err));
  }
  if (::listen(fd, 4) != 0) {
    const int err = errno;
    sys::Unlink(path.c_str());
    return fail(Result::kFailed, path + ": " + ErrorText(err));
  }
  fd_ = fd;
  path_ = path;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return Result::kListening;
}

std::optional<ConsoleListener::Incoming> ConsoleListener::Accept() {
  if (fd_ < 0) return std::nullopt;
  int fd;
  do {
    fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Out of descriptors the connection stays queued and the socket stays
    // readable: tell the caller to stop looking for a while.
    out_of_descriptors_ = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
    return std::nullopt;
  }
  out_of_descriptors_ = false;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    sys::Close(fd);
    return std::nullopt;
  }
  Incoming in;
  in.connection = std::make_unique<ConsoleConnection>(fd);
  in.uid = cred.uid;
  return in;
}

void ConsoleListener::Close() {
  if (fd_ < 0) return;
  sys::Close(fd_);
  fd_ = -1;
  // Another door may have replaced the file meanwhile; that one stays.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev_ &&
      st.st_ino == ino_)
    sys::Unlink(path_.c_str());
}

int ConnectConsole(const std::string& path) {
  return ConnectTo(path, false);
}

ConsoleProbe ProbeConsole(const std::string& path) {
  // Non-blocking: a door whose queue is full must not hold the knock up.
  const int fd = ConnectTo(path, true);
  if (fd >= 0) {
    sys::Close(fd);
    return {ConsoleProbe::Found::kAnswers, 0};
  }
  const int err = errno;
  if (err == EAGAIN) return {ConsoleProbe::Found::kAnswers, 0};
  // Only a refusal says that nobody listens; any other failure (another
  // user's socket, a path too long for one) says nothing about a door.
  if (err == ECONNREFUSED || err == ENOENT) return {ConsoleProbe::Found::kNobody, 0};
  return {ConsoleProbe::Found::kUnknown, err};
}

bool ConsoleAnswers(const std::string& path) {
  return ProbeConsole(path).found == ConsoleProbe::Found::kAnswers;
}

UserId CurrentUserId() {
  return ::geteuid();
}

bool ConsoleReadable(int fd_a, int fd_b) {
  pollfd fds[2] = {{fd_a, POLLIN, 0}, {fd_b, POLLIN, 0}};
  int rc;
  do {
    rc = ::poll(fds, 2, 0);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

}  // namespace platform
