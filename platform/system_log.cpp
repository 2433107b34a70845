// SPDX-License-Identifier: MIT
#include "platform/system_log.h"

#include <cstdio>

namespace platform {

void FailureTrace::Report(std::string_view line) {
  lines_.emplace_back(line);
  SendToSystemLog(socket_path_, tag_, line);
}

void FailureTrace::WriteToStandardError() {
  std::string out;
  for (; written_ < lines_.size(); ++written_) out += tag_ + ": " + lines_[written_] + "\n";
  if (out.empty()) return;
  // A failed write to standard error has nowhere left to be reported.
  (void)std::fwrite(out.data(), 1, out.size(), stderr);
  (void)std::fflush(stderr);
}

}  // namespace platform
