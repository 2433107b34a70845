// SPDX-License-Identifier: MIT
#include <string>

#include "platform/system_log.h"
#include "platform/system_win.h"

namespace platform {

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
  if (!GetFileInformationByHandle(win::HandleOfSlot(fd_a), &a) ||
      !GetFileInformationByHandle(win::HandleOfSlot(fd_b), &b))
    return win::HandleOfSlot(fd_a) == win::HandleOfSlot(fd_b);
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace platform
