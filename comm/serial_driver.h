// SPDX-License-Identifier: MIT
// The serial line on Linux: a COM port from the drop file or /C, on the
// device named by /D<path> (default /dev/ttyS0 for COM1, and so on), or a
// serial line the BBS opened and handed over as a descriptor.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "comm/serial_line.h"
#include "comm/transport.h"
#include "comm/tty_mode.h"

namespace comm {

// The termios speed for bits per second; nullopt for a speed Linux has no
// constant for (76800, 14400, 28800, ...).
std::optional<speed_t> TermiosSpeed(int32_t bps);

class SerialDriver : public SerialLine {
 public:
  SerialDriver(std::string device, bool utf8);
  // On descriptor fd, which the BBS opened; it is made non-blocking while
  // the door runs and gets its file flags back before it is closed, since
  // the BBS shares them.
  SerialDriver(int fd, bool utf8);
  ~SerialDriver() override;

  // Sets the line speed; a speed without a termios constant runs at the
  // fallback speed.
  void SetSpeed(int32_t bps) override;

 protected:
  // Opens the device (once) and makes it raw 8N1 at the speed last set.
  bool OpenTransport() override;
  void RestoreTransport() override;
  void CloseTransport() override;
  // A device without modem lines counts as carrying while its other side
  // is open (a read then fails and marks the loss).
  bool LineCarrier() override;
  // The goodbye is let settle before DTR drops.
  void LowerDtr() override;
  void RaiseDtr() override;
  void PurgeDevice() override;
  // TIOCOUTQ.
  int DeviceOutputQueued() override;
  // tcdrain(), which a signal ends.
  void DrainFifo() override;

 private:
  void ApplySpeed();

  int fd_ = -1;
  int inherited_fd_ = -1;
  int inherited_flags_ = -1;  // its file flags as handed over
  TtyMode tty_;
  std::optional<speed_t> speed_;
};

}  // namespace comm
