// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/syscall.h"
#include "platform/waiter.h"

namespace platform::sys {

namespace {

template <typename F>
auto Retry(F call) {
  decltype(call()) result;
  // errno counts only after a negative result; a successful call can leave an old EINTR there.
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
  return Retry([&] { return ::open(path, flags, mode); });
}

int OpenRegular(const char* path, int flags, mode_t mode) {
  const int fd = Open(path, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  } else {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int Close(int fd) {
  return ::close(fd);
}

ssize_t Read(int fd, void* buf, size_t n) {
  return Retry([&] { return ::read(fd, buf, n); });
}

ssize_t Write(int fd, const void* buf, size_t n) {
  return Retry([&] { return ::write(fd, buf, n); });
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = Write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      switch (WaitWritable(fd, -1)) {
        case WriteReadiness::kWritable:
        case WriteReadiness::kTimedOut:
          continue;
        case WriteReadiness::kInterrupted:
          errno = EINTR;
          return false;
        case WriteReadiness::kHungUp:
          errno = EPIPE;
          return false;
      }
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

ssize_t WriteNow(int fd, std::string_view bytes) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  // Only for this one call: the description may be shared with the program
  // that started the door, which must find it as it left it, and the door
  // itself reads the same terminal only once poll() says there is input.
  const bool toggle = (flags & O_NONBLOCK) == 0;
  if (toggle && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  const ssize_t n = Write(fd, bytes.data(), bytes.size());
  const int err = errno;
  if (toggle) ::fcntl(fd, F_SETFL, flags);
  errno = err;
  return n;
}

int Fsync(int fd) {
  return Retry([&] { return ::fsync(fd); });
}

int Rename(const char* from, const char* to) {
  return Retry([&] { return ::rename(from, to); });
}

int Unlink(const char* path) {
  return Retry([&] { return ::unlink(path); });
}

}  // namespace platform::sys
