// SPDX-License-Identifier: MIT
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/syscall.h"
#include "platform/system_log.h"

namespace platform {

namespace {

constexpr int kUserFacilityError = 1 * 8 + 3;

// "Dec 22 09:05:01", the stamp the local syslog protocol carries.
std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  const size_t n = std::strftime(buf, sizeof buf, "%b %e %H:%M:%S", &tm);
  return std::string(buf, n);
}

bool SendOver(int type, const sockaddr_un& addr, const std::string& message) {
  const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    // A stream log reads up to a NUL; a datagram is one message as it is.
    const std::string bytes = type == SOCK_STREAM ? message + '\0' : message;
    ssize_t n;
    do {
      n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    sent = n == static_cast<ssize_t>(bytes.size());
  }
  const int err = errno;
  sys::Close(fd);
  errno = err;
  return sent;
}

}  // namespace

std::string SystemLogSocket() {
  const char* path = std::getenv("DEZEVOZ_SYSLOG_SOCKET");
  return path != nullptr && *path != '\0' ? std::string(path) : std::string("/dev/log");
}

bool SendToSystemLog(const std::string& socket_path, std::string_view tag, std::string_view line) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());
  const std::string message = "<" + std::to_string(kUserFacilityError) + ">" + Stamp() + " " +
                              std::string(tag) + "[" + std::to_string(::getpid()) +
                              "]: " + std::string(line);
  if (SendOver(SOCK_DGRAM, addr, message)) return true;
  // Some systems' log listens on a stream socket.
  return errno == EPROTOTYPE && SendOver(SOCK_STREAM, addr, message);
}

bool SameFile(int fd_a, int fd_b) {
  struct stat a {
  }, b{};
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform
