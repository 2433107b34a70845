// SPDX-License-Identifier: MIT
#include "setup/log.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/files.h"

namespace setup {

namespace {

using namespace platform::literals;

inline constexpr size_t kPieceWidth = 61;
inline constexpr size_t kPrefixWidth = 18;
// A message is a 255-character string; anything longer never reaches the log.
inline constexpr size_t kMessageCapacity = 255;
inline constexpr int kOpenAttempts = 1000;

// At least `width` digits, zero-filled; the buffer holds any int.
std::string ZeroFilled(int v, int width) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string TwoDigits(int v) {
  return ZeroFilled(v, 2);
}

std::string DateText(const platform::DateTime& t) {
  return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + ZeroFilled(t.year, 4);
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
  const std::string banner = LogBanner(now) + "\r\n\r\n";
  // Each piece goes out in one write with O_APPEND, so it lands at the end of
  // the file whole, and entries from several nodes never interleave. Only a
  // race with another node creating the log makes a second round needed.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const int appended = platform::AppendWhole(file_name, entry);
    if (appended != ENOENT) return;  // written, or a log that cannot be used
    // A new log appears under its name with the banner and the first entry
    // already in it, so a node appending at that moment finds either no file
    // or the banner at its top, never its own entry above the banner.
    const int created = platform::CreateFileComplete(file_name, banner + entry);
    if (created == 0) return;
    if (created == EEXIST) continue;  // another node's banner stands
    if (created != EPERM && created != ENOTSUP && created != EOPNOTSUPP) return;
    // Where the file system has no links, O_EXCL still keeps a second banner
    // out, though another node may append before ours is written.
    const int fresh = platform::AppendWhole(file_name, banner + entry, true);
    if (fresh != EEXIST) return;
  }
}

}  // namespace setup
