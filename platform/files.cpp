#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/program.h"
#include "platform/syscall.h"

namespace platform {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

namespace {

// Opens a file for reading; a directory counts as a file that cannot be
// opened, as it did under DOS, rather than as a read error later.
int OpenForReading(const std::string& path) {
  int fd = sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    sys::Close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

std::optional<std::string> ReadUpTo(const std::string& path, size_t max_bytes) {
  int fd = OpenForReading(path);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[8192];
  while (out.size() < max_bytes) {
    size_t want = std::min(sizeof buf, max_bytes - out.size());
    ssize_t n = sys::Read(fd, buf, want);
    if (n < 0) {
      sys::Close(fd);
      RaiseFatal(100);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  sys::Close(fd);
  return out;
}

// Removes the temporary file and hands back the errno that caused it.
int Abandon(int fd, const std::string& temp) {
  int err = errno;
  if (fd >= 0) sys::Close(fd);
  sys::Unlink(temp.c_str());
  return err;
}

}  // namespace

std::optional<std::string> FindCaseInsensitive(const std::string& path) {
  if (PathExists(path)) return path;
  std::string dir = DirectoryOf(path);
  std::string_view name = std::string_view(path).substr(dir.size());
  if (name.empty()) return std::nullopt;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return std::nullopt;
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

std::string ResolveCaseInsensitive(const std::string& path) {
  return FindCaseInsensitive(path).value_or(path);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  return ReadUpTo(path, std::string::npos);
}

std::optional<std::string> ReadFilePrefix(const std::string& path, size_t max_bytes) {
  return ReadUpTo(path, max_bytes);
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  int fd = sys::Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = sys::WriteAll(fd, bytes);
  // On network file systems a delayed write error is only reported by close.
  if (sys::Close(fd) != 0) ok = false;
  if (!ok) RaiseFatal(101);
  return true;
}

int ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  std::string dir = DirectoryOf(path);
  std::string base = path.substr(dir.size());
  if (base.empty()) return EISDIR;

  // A name of our own in the same directory, so that the rename stays on one
  // file system; O_EXCL makes a clash with anyone else's file a retry.
  std::string temp;
  int fd = -1;
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "." + base + "." + std::to_string(::getpid()) + "." +
           std::to_string(ts.tv_nsec + attempt) + ".tmp";
    fd = sys::Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  // The replacement keeps the permissions of the file it replaces.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);

  if (!sys::WriteAll(fd, bytes)) return Abandon(fd, temp);
  if (sys::Fsync(fd) != 0) return Abandon(fd, temp);
  int closed = sys::Close(fd);
  fd = -1;
  if (closed != 0) return Abandon(fd, temp);
  if (sys::Rename(temp.c_str(), path.c_str()) != 0) return Abandon(fd, temp);

  // The new file is in place; flushing the directory only makes the rename
  // survive a crash, and some file systems refuse it, so its result is not a
  // failure of the replacement.
  int dfd = sys::Open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    sys::Fsync(dfd);
    sys::Close(dfd);
  }
  return 0;
}

bool CreateEmptyFile(const std::string& path) {
  int fd = sys::Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST;
  sys::Close(fd);
  return true;
}

int DeleteFile(const std::string& path) {
  return sys::Unlink(path.c_str()) == 0 ? 0 : errno;
}

LineReader::LineReader(std::string text, size_t max_len)
    : text_(std::move(text)), max_len_(max_len) {
  // Ctrl-Z marks the end of a DOS text file; whatever follows is not text.
  end_ = std::min(text_.find('\x1A'), text_.size());
}

bool LineReader::Next(std::string& line) {
  if (pos_ >= end_) return false;
  size_t stop = text_.find_first_of("\r\n", pos_);
  if (stop == std::string::npos || stop > end_) stop = end_;
  line.assign(text_, pos_, std::min(stop - pos_, max_len_));
  pos_ = stop;
  if (pos_ < end_) {
    // CR, LF and CR LF each end one line.
    bool cr = text_[pos_] == '\r';
    ++pos_;
    if (cr && pos_ < end_ && text_[pos_] == '\n') ++pos_;
  }
  return true;
}

std::string LineReader::NextOrEmpty() {
  std::string line;
  if (!Next(line)) line.clear();
  return line;
}

}  // namespace platform
