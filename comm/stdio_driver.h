// SPDX-License-Identifier: MIT
// The caller on standard input and output (switch /X), usually a pty that
// the BBS holds the other side of.
#pragma once

#include "comm/fd_driver.h"
#include "comm/tty_mode.h"

namespace comm {

class StdioDriver : public FdDriver {
 public:
  // in_fd and out_fd are 0 and 1 in the door; tests hand in a pty.
  explicit StdioDriver(bool utf8, int in_fd = 0, int out_fd = 1);
  ~StdioDriver() override;

 protected:
  // Valid descriptors; terminals go raw without echo (the door echoes what
  // it wants itself), both are made non-blocking.
  bool OpenTransport() override;
  // The terminal gets its own settings back; the descriptors stay
  // non-blocking until the restore so that a status check never blocks.
  void ReleaseTransport() override;
  void RestoreTransport() override;
  // "DTR drop": we let go of the connection. A socket is shut down; fds 0 and
  // 1 are then pointed at /dev/null rather than closed, so that no file the
  // door opens later can take their numbers and receive the caller's output.
  void LowerDtr() override;
  void PurgeDevice() override;

 private:
  int flags_in_ = -1;  // descriptor flags found at open, -1 = not changed
  int flags_out_ = -1;
  TtyMode tty_in_;
  TtyMode tty_out_;
};

}  // namespace comm
