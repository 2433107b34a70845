// SPDX-License-Identifier: MIT
#include "platform/files.h"
#include "platform/files_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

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

std::optional<std::string> FindCaseInsensitive(const std::string& path) {
  int error = 0;
  return FindCaseInsensitive(path, error);
}

std::string ResolveCaseInsensitive(const std::string& path) {
  return FindCaseInsensitive(path).value_or(path);
}

namespace {

// At most max_bytes from the start of the file; with over_fails, a file
// larger than max_bytes is refused (EFBIG), also one that grows past it
// while it is read.
std::optional<std::string> ReadUpTo(const std::string& path, size_t max_bytes, bool over_fails) {
  const int fd = OpenToRead(path);
  if (fd < 0) return std::nullopt;
  // A file larger than the cap is refused before a byte of it is read.
  const int64_t size = over_fails ? OpenFileSize(fd) : -1;
  if (size >= 0 && static_cast<uint64_t>(size) > max_bytes) {
    CloseOpenFile(fd);
    errno = EFBIG;
    return std::nullopt;
  }
  // One byte more than the cap tells a file that grew meanwhile.
  const size_t limit = over_fails && max_bytes < SIZE_MAX ? max_bytes + 1 : max_bytes;
  std::string out;
  char buf[8192];
  while (out.size() < limit) {
    const size_t got = ReadOpenFile(fd, buf, std::min(sizeof buf, limit - out.size()), path);
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseOpenFile(fd);
  if (out.size() > max_bytes) {
    errno = EFBIG;
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path, size_t cap) {
  return ReadUpTo(path, cap, true);
}

std::optional<std::string> ReadFilePrefix(const std::string& path, size_t max_bytes) {
  return ReadUpTo(path, max_bytes, false);
}

FileReader::~FileReader() {
  Close();
}

std::string FileErrorText(int err) {
  switch (err) {
    case ELOOP:
      return "is a symbolic link";
    case EISDIR:
      return "is a directory";
    case ENXIO:
      return "is not a regular file";
    case EFBIG:
      return "is larger than " + std::to_string(kTextFileCap) + " bytes";
    default:
      return std::strerror(err != 0 ? err : EIO);
  }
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
