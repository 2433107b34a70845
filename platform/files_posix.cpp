// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/program.h"
#include "platform/syscall.h"

namespace platform {

namespace {

// What the door creates is readable by everyone and writable by its owner,
// less whatever the SysOp's umask takes away.
constexpr mode_t kCreatedMode = 0644;

// A name nobody can guess: the pid (so that a later start can tell whose
// it was) and 64 random bits.
std::string TemporaryName(const std::string& dir, const std::string& base) {
  uint64_t bits = 0;
  // Never waiting for the kernel's randomness (early at boot it may not be
  // ready): the clock still varies, and O_EXCL keeps a clash from doing harm
  // either way.
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    bits ^= static_cast<uint64_t>(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^
            static_cast<uint64_t>(ts.tv_sec);
  }
  char hex[17];
  // Sixteen hex digits and the NUL always fit.
  (void)std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
  return dir + "." + base + "." + std::to_string(::getpid()) + "." + hex + ".tmp";
}

// Creates a temporary file for path in path's directory; its descriptor and
// name, or -1 with errno.
int CreateTemporary(const std::string& path, std::string& temp) {
  const std::string dir = DirectoryOf(path);
  const std::string base = path.substr(dir.size());
  if (base.empty()) {
    errno = EISDIR;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TemporaryName(dir, base);
    const int fd = sys::OpenRegular(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, kCreatedMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Removes the temporary file and hands back the errno that caused it.
int Abandon(int fd, const std::string& temp) {
  int err = errno;
  if (fd >= 0) sys::Close(fd);
  sys::Unlink(temp.c_str());
  return err;
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsAlphanumeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// The pid in ".BASE.PID.TAG.tmp", or 0 when name is not such a name.
pid_t TemporaryOwner(std::string_view name, std::string_view base) {
  const std::string prefix = "." + std::string(base) + ".";
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= prefix.size() + kSuffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return 0;
  std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  const size_t dot = middle.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view pid = middle.substr(0, dot);
  if (!IsDigits(pid) || pid.size() > 9 || !IsAlphanumeric(middle.substr(dot + 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

}  // namespace

int OpenToRead(const std::string& path) {
  return sys::OpenRegular(path.c_str(), O_RDONLY);
}

int64_t OpenFileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

size_t ReadOpenFile(int fd, char* buf, size_t n, const std::string& path) {
  const ssize_t got = sys::Read(fd, buf, n);
  if (got < 0) {
    const int err = errno;
    sys::Close(fd);
    RaiseFatal(100, FileFault{"read", path, err});
  }
  return static_cast<size_t>(got);
}

void CloseOpenFile(int fd) {
  sys::Close(fd);
}

std::optional<std::string> FindCaseInsensitive(const std::string& path, int& error) {
  error = 0;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return path;
  if (errno != ENOENT) {
    error = errno;
    return std::nullopt;
  }
  error = ENOENT;
  std::string dir = DirectoryOf(path);
  std::string_view name = std::string_view(path).substr(dir.size());
  if (name.empty()) return std::nullopt;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    error = errno;
    return std::nullopt;
  }
  // Several names may differ only in case; the smallest one wins so that the
  // choice does not depend on the directory's order.
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (SameNameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
  }
  ::closedir(d);
  if (!best) return std::nullopt;
  return dir + *best;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int FileReader::Open(const std::string& path) {
  Close();
  fd_ = sys::OpenRegular(path.c_str(), O_RDONLY);
  return fd_ >= 0 ? 0 : errno;
}

size_t FileReader::Read(char* buf, size_t n) {
  if (fd_ < 0 || n == 0) return 0;
  const ssize_t got = sys::Read(fd_, buf, n);
  if (got < 0) {
    Close();
    RaiseFatal(100);
  }
  return static_cast<size_t>(got);
}

bool FileReader::Rewind() {
  return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

void FileReader::Close() {
  if (fd_ < 0) return;
  sys::Close(fd_);
  fd_ = -1;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  const int fd = sys::OpenRegular(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, kCreatedMode);
  if (fd < 0) return false;
  bool ok = sys::WriteAll(fd, bytes);
  // On network file systems a delayed write error is only reported by close.
  if (sys::Close(fd) != 0) ok = false;
  if (!ok) RaiseFatal(101, FileFault{"write", path, errno});
  return true;
}

int ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  // A name of our own in the same directory, so that the rename stays on one
  // file system.
  std::string temp;
  int fd = CreateTemporary(path, temp);
  if (fd < 0) return errno;

  // A regular file in place keeps its permissions; what a link points to is
  // somebody else's business and is never looked at.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 0666);

  if (!sys::WriteAll(fd, bytes)) return Abandon(fd, temp);
  if (sys::Fsync(fd) != 0) return Abandon(fd, temp);
  int closed = sys::Close(fd);
  fd = -1;
  if (closed != 0) return Abandon(fd, temp);
  if (sys::Rename(temp.c_str(), path.c_str()) != 0) return Abandon(fd, temp);

  // The new file is in place; flushing the directory only makes the rename
  // survive a crash, and some file systems refuse it, so its result is not a
  // failure of the replacement.
  const std::string dir = DirectoryOf(path);
  int dfd = sys::Open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    sys::Fsync(dfd);
    sys::Close(dfd);
  }
  return 0;
}

int RemoveStaleTemporaries(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  const std::string base = path.substr(dir.size());
  if (base.empty()) return 0;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const pid_t owner = TemporaryOwner(e->d_name, base);
    // Only a process that is gone leaves its file for good: a save running
    // on another node right now still needs its own.
    if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH)
      stale.emplace_back(e->d_name);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& name : stale)
    if (sys::Unlink((dir + name).c_str()) == 0) ++removed;
  return removed;
}

int CreateFileComplete(const std::string& path, std::string_view bytes) {
  std::string temp;
  const int fd = CreateTemporary(path, temp);
  if (fd < 0) return errno;
  const bool written = sys::WriteAll(fd, bytes);
  const int write_error = errno;
  sys::Close(fd);
  if (!written) {
    sys::Unlink(temp.c_str());
    RaiseFatal(101, FileFault{"write", path, write_error});
  }
  const int linked = ::link(temp.c_str(), path.c_str());
  const int err = errno;
  sys::Unlink(temp.c_str());
  return linked == 0 ? 0 : err;
}

int AppendWhole(const std::string& path, std::string_view bytes, bool create_new) {
  const int flags = O_WRONLY | O_APPEND | (create_new ? O_CREAT | O_EXCL : 0);
  const int fd = sys::OpenRegular(path.c_str(), flags, kCreatedMode);
  if (fd < 0) return errno;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = sys::Write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    const int write_error = n < 0 ? errno : EIO;
    // A full disk (or a file size limit) after part of the piece: the part
    // written is cut off again, unless another writer has appended after it
    // meanwhile, whose piece must stand.
    if (written > 0) {
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      struct stat st {};
      if (end >= static_cast<off_t>(written) && ::fstat(fd, &st) == 0 && st.st_size == end) {
        // Nothing more can be done about a file that cannot be cut either.
        [[maybe_unused]] const int rc = ::ftruncate(fd, end - static_cast<off_t>(written));
      }
    }
    sys::Close(fd);
    RaiseFatal(101, FileFault{"append to", path, write_error});
  }
  // On network file systems a delayed write error is only reported by close.
  if (sys::Close(fd) != 0) RaiseFatal(101, FileFault{"append to", path, errno});
  return 0;
}

bool CreateEmptyFile(const std::string& path) {
  const int fd = sys::OpenRegular(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, kCreatedMode);
  if (fd < 0) return errno == EEXIST;
  sys::Close(fd);
  return true;
}

int DeleteFile(const std::string& path) {
  return sys::Unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace platform
