// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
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
