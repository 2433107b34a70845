// SPDX-License-Identifier: MIT
// Terminal settings of one descriptor, taken over for the caller and given
// back at the end.
#pragma once

#include <termios.h>

namespace comm {

class TtyMode {
 public:
  TtyMode() = default;
  TtyMode(const TtyMode&) = delete;
  TtyMode& operator=(const TtyMode&) = delete;
  ~TtyMode() { Restore(); }

  // Saves the settings of fd (the first time) and makes it raw: no echo, no
  // line editing, no signal keys, no output processing, 8 bits, a read
  // returns as soon as one byte is there. With line set, also 8N1 and modem
  // lines ignored by the tty layer (the door reads DCD itself). False when
  // fd is no terminal.
  bool MakeRaw(int fd, bool line = false);
  // Gives the saved settings back; nothing when there are none.
  void Restore();
  bool Saved() const { return saved_; }
  int fd() const { return fd_; }
  // The settings in force now (raw ones while taken over).
  termios* Current() { return saved_ ? &current_ : nullptr; }
  // Applies Current() after a change (a new speed).
  bool Apply();

 private:
  int fd_ = -1;
  bool saved_ = false;
  termios original_{};
  termios current_{};
};

}  // namespace comm
