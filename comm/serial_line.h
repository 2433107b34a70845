// SPDX-License-Identifier: MIT
// A serial line: a COM port from the drop file or /C, the device named by
// /D<path>, or a line the BBS opened and handed over. What both systems'
// drivers answer for (serial_driver.h on Linux, com_port_driver.h on
// Windows): 8N1 at the configured or locked speed, a speed the line cannot
// take run at 19200 with a note, DCD as the carrier, DTR dropped for a
// hang-up, the settings found given back at the end, and the drain that
// watches the device's queue. The drain is written here once; the system's
// side is the device's calls alone.
#pragma once

#include <cstdint>
#include <string>

#include "comm/fd_driver.h"

namespace comm {

class SerialLine : public FdDriver {
 public:
  // The speed a line runs at when the one asked for cannot be set.
  static constexpr int32_t kFallbackBps = 19200;

  // What the last SetSpeed had to say ("" when the speed was set as asked).
  const std::string& Note() const { return note_; }
  // The device's name, or what names the line the BBS handed over.
  const std::string& Device() const { return device_; }
  // Whether the device reports its modem lines (a pty, or a null-modem
  // pipe, may not); one that does not counts as carrying while it works.
  bool HasModemLines() const { return modem_lines_; }

 protected:
  SerialLine(std::string device, bool utf8);

  // Nothing: the hang-up still talks to the modem after the release, at
  // the same speed and settings.
  void ReleaseTransport() final {}
  // Waits while the device's queue shrinks. A queue that stands still for
  // the stall limit (output held back by flow control from a modem that is
  // gone), or is not empty when a quick end's time is over, is thrown away
  // (PurgeDevice) and the line counted as lost. A signal ends the wait at
  // once, so that the door can act on it; the bytes still queued go out or
  // not, as the line allows.
  void DrainDevice() final;

  // The device's side of the drain: the bytes it still holds for sending
  // (-1 when it cannot say), and what is left to wait for once that count
  // is 0 (the UART's own FIFO, where the system can wait for it).
  virtual int DeviceOutputQueued() = 0;
  virtual void DrainFifo() {}

  // The note for a speed the line cannot take, which then runs at
  // kFallbackBps; ClearNote when the speed was set as asked.
  void NoteFallback(int32_t bps);
  void ClearNote() { note_.clear(); }
  // The device turned out to have no modem lines.
  void LosesModemLines() { modem_lines_ = false; }

 private:
  std::string device_;
  std::string note_;
  bool modem_lines_ = true;
};

}  // namespace comm
