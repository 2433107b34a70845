// SPDX-License-Identifier: MIT
// The serial port layer: the only way the rest of the door reaches the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "comm/line_driver.h"
#include "platform/waiter.h"

namespace comm {

// The speed code a DOS serial driver's set-speed call took (its AL): the code
// in bits 7-5 OR 03h (8N1). 57600, 76800 and 115200 reuse the codes of 300,
// 600 and 1200; any speed not in the table gets the code of 19200.
uint8_t FossilSpeedCode(int32_t bps);

// The port operations the door calls, each a thin wrapper over one driver
// call (a receive asks the status first).
class SerialPort {
 public:
  // No line until start-up attaches the caller's: an open fails the way a
  // missing serial driver does.
  SerialPort();
  // Over a line that someone else keeps (a test's double); it stays.
  explicit SerialPort(LineDriver& line) : driver_(&line), has_line_(true) {}
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // Whether the port has its line (attached, or given at construction).
  bool HasLine() const;
  // Takes over the caller's line and what the waiter watches of it.
  void Attach(std::unique_ptr<LineDriver> driver, platform::PollWaiter::Source source);
  // For the waiter: the attached line's descriptor and decoded input;
  // nothing before a line is attached.
  platform::PollWaiter::Source WaitSource();
  // The very end of the run: the line's last output goes, its descriptors
  // close (LineDriver::Close). Safe to call more than once.
  void Close();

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
  // The last open's answer.
  bool PortOpenOk() const { return open_ok_; }
  // An open was tried (OpenRemotePort) and no ComClose followed it.
  bool PortOpened() const { return opened_; }

 private:
  std::unique_ptr<LineDriver> owned_;  // an attached line, or the lack of one
  LineDriver* driver_;                 // never null
  bool has_line_ = false;
  platform::PollWaiter::Source source_;
  bool open_ok_ = false;
  bool opened_ = false;
};

}  // namespace comm
