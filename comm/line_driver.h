// SPDX-License-Identifier: MIT
// The driver interface the port layer speaks. On DOS this was a resident
// serial driver reached by interrupt, with the status in register bits and
// a port number on every call; here each transport (stdio, telnet socket,
// serial device, COM port, test double) is one object for one line, so no
// call names a port, and the status is two named flags.
#pragma once

#include <cstdint>
#include <string_view>

namespace comm {

// The speeds a serial device can be set to; the serial transport runs any
// other speed at 19200.
inline constexpr int32_t kLineSpeeds[] = {300,   600,   1200,  2400,   4800,   9600,
                                          19200, 38400, 57600, 115200, 230400, 460800};

struct LineStatus {
  bool data_ready = false;  // a received byte is waiting
  bool carrier = false;     // the caller is still there
};

class LineDriver {
 public:
  virtual ~LineDriver() = default;
  // Makes the line ready; false when there is no line to talk to.
  virtual bool Open() = 0;
  // Lets go of the line's settings for now; the line stays usable (the
  // hang-up still talks to the modem after it).
  virtual void Release() = 0;
  // Transports that can set a real speed use bps; the others ignore it.
  virtual void SetSpeed(int32_t bps) = 0;
  // Queues one byte (output is buffered; see Push).
  virtual void Send(uint8_t byte) = 0;
  // Queues many bytes at once.
  virtual void SendBlock(std::string_view bytes) {
    for (char c : bytes) Send(static_cast<uint8_t>(c));
  }
  virtual LineStatus Status() = 0;
  // The next received byte; only called when Status says data is ready.
  virtual uint8_t Receive() = 0;
  virtual void SetDtr(bool on) = 0;
  // Waits until everything queued has been sent.
  virtual void Drain() = 0;
  // Throws away what is still queued for sending.
  virtual void PurgeOutput() = 0;
  virtual void PurgeInput() = 0;

  // Hands queued output to the transport without waiting for the line; the
  // door calls it before every wait.
  virtual void Push() {}
  // The run ends now, after a signal or a lost carrier: from here on every
  // wait of the end for the line (drain, release, close) ends within the
  // close limit all together, however slowly the other side takes bytes or
  // however long a stall would be allowed while a visit runs. Only the first
  // call starts the clock.
  virtual void EndQuickly() {}
  // Descriptor to poll for received bytes, -1 when there is none.
  virtual int PollFd() const { return -1; }
  // Received bytes already decoded in memory (so poll() would not see them).
  virtual bool InputBuffered() const { return false; }
  // Says, once the line is open, whether the caller's terminal speaks UTF-8
  // (the door asked it) or a single-byte set. `unread` holds bytes taken from
  // Receive before the change that the door did not use (keys typed while it
  // asked): they are delivered again ahead of everything still held or
  // received later, and bytes that arrived raw are read as UTF-8 when the
  // change is to UTF-8. A transport that never converts ignores the call.
  virtual void SetEncoding(bool /*utf8*/, std::string_view /*unread*/) {}
  // The very end of the run, after the port layer's last release (which
  // leaves the line usable: the hang-up still talks to the modem after it,
  // and a run-time error report may follow it): what is still queued goes
  // out, the line's settings are given back, descriptors are closed. Safe to
  // call more than once; nothing is sent afterwards.
  virtual void Close() {}
};

}  // namespace comm
