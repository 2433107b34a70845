// SPDX-License-Identifier: MIT
#include <string>

#include "platform/system_log.h"
#include "platform/system_win.h"

namespace platform {

namespace {

// 0, 1 and 2 are the standard handles; any other number is a handle itself.
HANDLE HandleOf(int fd) {
  switch (fd) {
    case 0:
      return GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return GetStdHandle(STD_ERROR_HANDLE);
    default:
      return win::ToHandle(fd);
  }
}

}  // namespace

// Windows has no /dev/log: the lines go to the Application event log.
std::string SystemLogSocket() {
  return "";
}

bool SendToSystemLog(const std::string&, std::string_view tag, std::string_view line) {
  const std::string source(tag);
  HANDLE log = RegisterEventSourceA(nullptr, source.c_str());
  if (log == nullptr) return false;
  const std::string text(line);
  const char* strings[] = {text.c_str()};
  const BOOL ok = ReportEventA(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
  return ok != 0;
}

bool SameFile(int fd_a, int fd_b) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (!GetFileInformationByHandle(HandleOf(fd_a), &a) ||
      !GetFileInformationByHandle(HandleOf(fd_b), &b))
    return HandleOf(fd_a) == HandleOf(fd_b);
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace platform
