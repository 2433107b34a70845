// SPDX-License-Identifier: MIT
// The serial port layer: the only way the rest of the door reaches the caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "comm/line_driver.h"

namespace comm {

// The speed code a DOS serial driver's set-speed call took (its AL): the code
// in bits 7-5 OR 03h (8N1). 57600, 76800 and 115200 reuse the codes of 300,
// 600 and 1200; any speed not in the table gets the code of 19200.
uint8_t FossilSpeedCode(int32_t bps);

// The port operations the door calls, each a thin wrapper over one driver
// call (a receive asks the status first).
class SerialPort {
 public:
  explicit SerialPort(LineDriver& driver) : driver_(driver) {}

  void ComOpen(uint8_t port);
  void ComSetSpeed(int32_t bps);
  void ComSend(uint8_t byte);
  // Several bytes in one call (the output layer sends whole strings).
  void ComSendText(std::string_view bytes);
  // The next byte, or 0 when nothing is waiting; never blocks.
  uint8_t ComReceive();
  bool ComCarrier();
  bool ComCharsWaiting();
  void ComSetDtr(bool on);
  void ComDrainOutput();
  void ComPurgeOutput();
  // Releases the line of the open, whatever port number is given.
  void ComClose(uint8_t port);
  void ComCloseAll();
  // Hands buffered output to the transport (before every wait).
  void ComFlush();
  // The visit ends after a signal or a lost carrier: the end's drain and
  // close take no longer than the close limit.
  void ComEndQuickly();
  // The caller's terminal speaks UTF-8 (or not), as found after the open;
  // unread: bytes received before that and not used, to be read again.
  void ComSetEncoding(bool utf8, std::string_view unread);

  // Opens the caller's port and sets the speed: the locked speed when it is
  // not 0, else the caller's. Sets PortOpened even when the open failed.
  void OpenRemotePort(uint8_t com_port, int32_t locked_baud_rate, int32_t baud_rate);

  uint8_t CurrentPort = 1;
  // CurrentPort - 1 (0 = COM1), as DOS drivers count ports; the driver
  // serves one line and is not told it.
  uint16_t FossilPortIndex = 0;
  bool PortOpenOk = false;
  bool PortOpened = false;

 private:
  LineDriver& driver_;
};

}  // namespace comm
