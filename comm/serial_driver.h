// SPDX-License-Identifier: MIT
// A serial device: a COM port from the drop file or /C, on the device named
// by /D<path> (default /dev/ttyS0 for COM1, and so on), or a serial line the
// BBS opened and handed over as a descriptor.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "comm/fd_driver.h"
#include "comm/transport.h"
#include "comm/tty_mode.h"

namespace comm {

// The termios speed for bits per second; nullopt for a speed Linux has no
// constant for (76800, 14400, 28800, ...).
std::optional<speed_t> TermiosSpeed(int32_t bps);

class SerialDriver : public FdDriver {
 public:
  static constexpr int32_t kFallbackBps = 19200;

  SerialDriver(std::string device, bool utf8);
  // On descriptor fd, which the BBS opened; it is made non-blocking while
  // the door runs and gets its file flags back before it is closed, since
  // the BBS shares them.
  SerialDriver(int fd, bool utf8);
  ~SerialDriver() override;

  // Sets the line speed; a speed without a termios constant runs at 19200
  // and leaves a note saying so.
  void SetSpeed(int32_t bps) override;
  // What the last SetSpeed had to say ("" when the speed was set as asked).
  const std::string& Note() const { return note_; }
  const std::string& Device() const { return device_; }
  // Whether the device reports its modem lines (a pty does not).
  bool HasModemLines() const { return modem_lines_; }

 protected:
  // Opens the device (once) and makes it raw 8N1 at the speed last set.
  bool OpenTransport() override;
  // Nothing: the hang-up still talks to the modem after the release, at
  // the same speed and settings.
  void ReleaseTransport() override {}
  void RestoreTransport() override;
  void CloseTransport() override;
  // DCD; a device without modem lines counts as carrying while its other
  // side is open (a read then fails and marks the loss).
  bool LineCarrier() override;
  void LowerDtr() override;
  void RaiseDtr() override;
  // Waits while the device's queue shrinks; a queue that stands still for
  // the stall limit (output held back by flow control from a modem that is
  // gone), or is not empty when a quick end's time is over, is thrown away
  // and the line counted as lost.
  void DrainDevice() override;
  void PurgeDevice() override;
  // Bytes the device still holds for sending, -1 when it cannot say.
  virtual int DeviceOutputQueued();

 private:
  void ApplySpeed();

  std::string device_;
  int fd_ = -1;
  int inherited_fd_ = -1;
  int inherited_flags_ = -1;  // its file flags as handed over
  TtyMode tty_;
  std::optional<speed_t> speed_;
  std::string note_;
  bool modem_lines_ = true;
};

}  // namespace comm
