// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/locked_file.h"
#include "platform/syscall.h"

namespace platform {

LockedFile::~LockedFile() {
  Close();
}

int LockedFile::Open(const std::string& path, const std::function<void()>& pause) {
  Close();
  for (;;) {
    const int fd = sys::OpenRegular(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return errno;
    // Never a blocking lock: a holder that does not let go must not keep a
    // signal from ending the wait.
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
      try {
        pause();
      } catch (...) {
        sys::Close(fd);
        throw;
      }
    }
    if (rc != 0) {
      const int err = errno;
      sys::Close(fd);
      return err;
    }
    // The node that held the lock may have deleted the flag while this one
    // waited; a lock on a file no longer named by the path guards nothing.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) {
      const int err = errno;
      sys::Close(fd);
      if (err == ENOENT) continue;
      return err;
    }
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      return 0;
    }
    sys::Close(fd);
  }
}

int LockedFile::TryOpenExisting(const std::string& path) {
  Close();
  const int fd = sys::OpenRegular(path.c_str(), O_RDONLY);
  if (fd < 0) return errno;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    sys::Close(fd);
    return err;
  }
  fd_ = fd;
  return 0;
}

std::string LockedFile::ReadStart(size_t max_bytes) {
  std::string out(max_bytes, '\0');
  size_t got = 0;
  while (fd_ >= 0 && got < max_bytes) {
    const ssize_t n = ::pread(fd_, out.data() + got, max_bytes - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

int LockedFile::Rewrite(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(bytes.size()));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

int LockedFile::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  // Linux closes the descriptor even when close reports an error; no retry.
  return sys::Close(fd) == 0 ? 0 : errno;
}

}  // namespace platform
