#include "setup/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/program.h"
#include "platform/syscall.h"

namespace setup {

namespace {

using namespace platform::literals;

inline constexpr size_t kPieceWidth = 61;
inline constexpr size_t kPrefixWidth = 18;
// A message is a 255-character string; anything longer never reaches the log.
inline constexpr size_t kMessageCapacity = 255;
inline constexpr int kOpenAttempts = 1000;

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string DateText(const platform::DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", t.year);
  return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + buf;
}

bool IsBreak(char c) {
  return c == ' ' || c == '-' || c == '.' || c == '/';
}

// The next piece of at most 61 characters, broken after a blank, "-", "." or
// "/" when one is there to break at.
std::string_view NextPiece(std::string_view& rest) {
  if (rest.size() <= kPieceWidth) {
    std::string_view piece = rest;
    rest = {};
    return piece;
  }
  size_t len = kPieceWidth;
  while (len > 0 && !IsBreak(rest[len - 1])) --len;
  if (len == 0) len = kPieceWidth;  // one long word: a hard break
  std::string_view piece = rest.substr(0, len);
  rest.remove_prefix(len);
  return piece;
}

enum class Created { kDone, kByAnother, kFailed, kNoLinks };

// A new log appears under its name with the banner and the first entry already
// in it, so a node appending at that moment finds either no file or the banner
// at its top, never its own entry above the banner.
Created CreateWithBanner(const std::string& file_name, const std::string& text) {
  const std::string temp = file_name + "." + std::to_string(::getpid()) + ".new";
  const int fd = platform::sys::Open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Created::kFailed;
  const bool written = platform::sys::WriteAll(fd, text);
  platform::sys::Close(fd);
  if (!written) {
    platform::sys::Unlink(temp.c_str());
    platform::RaiseFatal(101);
  }
  const int linked = ::link(temp.c_str(), file_name.c_str());
  const int error = errno;
  platform::sys::Unlink(temp.c_str());
  if (linked == 0) return Created::kDone;
  if (error == EEXIST) return Created::kByAnother;
  return (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) ? Created::kNoLinks
                                                                     : Created::kFailed;
}

}  // namespace

std::vector<std::string> FormatLogEntry(std::string_view message, const platform::DateTime& now) {
  if (message.empty()) return {std::string()};
  std::vector<std::string> lines;
  std::string_view rest = message.substr(0, kMessageCapacity);
  lines.push_back(DateText(now) + " " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) +
                  std::string(" ∙"_cp) + std::string(NextPiece(rest)));
  while (!rest.empty())
    lines.push_back(std::string(kPrefixWidth, ' ') + std::string(NextPiece(rest)));
  return lines;
}

std::string LogBanner(const platform::DateTime& now) {
  return "            ***  DezEvoz Log File was created on " + DateText(now) + ".  ***";
}

void AppendLog(const std::string& file_name, std::string_view message,
               const platform::DateTime& now) {
  if (file_name.empty()) return;

  std::string entry;
  for (const std::string& line : FormatLogEntry(message, now)) entry += line + "\r\n";
  std::string text;
  int fd = -1;
  for (int attempt = 0; attempt < kOpenAttempts && fd < 0; ++attempt) {
    fd = platform::sys::Open(file_name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) continue;
    switch (CreateWithBanner(file_name, LogBanner(now) + "\r\n\r\n" + entry)) {
      case Created::kDone:
        return;
      case Created::kByAnother:
        continue;  // its banner stands; the next attempt appends to its file
      case Created::kFailed:
        return;
      case Created::kNoLinks:
        break;
    }
    // Where the file system has no links, O_EXCL still keeps a second banner
    // out, though another node may append before ours is written.
    fd = platform::sys::Open(file_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC,
                             0666);
    if (fd >= 0) {
      text = LogBanner(now) + "\r\n\r\n";
    } else if (errno != EEXIST) {
      return;
    }
  }
  if (fd < 0) return;

  text += entry;
  // One write with O_APPEND lands the whole message at the end of the file in
  // one piece, so entries from several nodes never interleave.
  const bool written = platform::sys::WriteAll(fd, text);
  platform::sys::Close(fd);
  if (!written) platform::RaiseFatal(101);
}

}  // namespace setup
