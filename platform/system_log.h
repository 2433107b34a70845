// SPDX-License-Identifier: MIT
// A trace that outlives the screen: one plain line for the SysOp in the
// system log (journald reads /dev/log), and on standard error when that is
// not the caller's line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The system log's socket: /dev/log, or the socket DEZEVOZ_SYSLOG_SOCKET
// names (the tests listen on one of their own).
std::string SystemLogSocket();

// Sends line to the system log at socket_path as "tag[pid]: line", facility
// user, level error. Never blocks; false when the log did not take it.
bool SendToSystemLog(const std::string& socket_path, std::string_view tag, std::string_view line);

// Whether two descriptors are the same file or device.
bool SameFile(int fd_a, int fd_b);

// The lines of one run: each goes to the system log at once and is kept, so
// that standard error gets them after the SysOp's terminal has its own
// settings back.
class FailureTrace {
 public:
  FailureTrace(std::string socket_path, std::string tag)
      : socket_path_(std::move(socket_path)), tag_(std::move(tag)) {}
  void Report(std::string_view line);
  // Writes the kept lines to standard error as "tag: line", once.
  void WriteToStandardError();
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::string socket_path_;
  std::string tag_;
  std::vector<std::string> lines_;
  size_t written_ = 0;
};

}  // namespace platform
