// The serial driver interface the port layer speaks. On DOS this was a
// resident driver reached by interrupt; here each transport (stdio, telnet
// socket, serial device, test double) answers the same calls with the same
// results: a status word with data-ready in AH bit 0 and carrier in AL bit 7,
// and an initialise call that answers the signature 1954h.
#pragma once

#include <cstdint>
#include <string_view>

namespace comm {

inline constexpr uint16_t kFossilSignature = 0x1954;
inline constexpr uint8_t kStatusDataReady = 0x01;  // AH bit 0
inline constexpr uint8_t kStatusCarrier = 0x80;    // AL bit 7

struct FossilStatus {
  uint8_t ah = 0;
  uint8_t al = 0;
};

// The AL value of the set-speed call: the speed code in bits 7-5 OR 03h (8N1).
// 57600, 76800 and 115200 reuse the codes of 300, 600 and 1200; any speed not
// in the table gets the code of 19200.
uint8_t FossilSpeedCode(int32_t bps);

// The speeds a serial device can be set to; the serial transport runs any
// other speed at 19200.
inline constexpr int32_t kLineSpeeds[] = {300,   600,   1200,  2400,   4800,   9600,
                                          19200, 38400, 57600, 115200, 230400, 460800};

class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  // Returns AX; kFossilSignature when the transport is ready.
  virtual uint16_t Init(uint16_t port) = 0;
  virtual void Deinit(uint16_t port) = 0;
  // Transports that can set a real speed use bps; the others ignore it.
  virtual void SetSpeed(uint16_t port, int32_t bps) = 0;
  // Queues one byte (output is buffered; see Flush).
  virtual void Send(uint16_t port, uint8_t byte) = 0;
  // Queues many bytes at once.
  virtual void SendBlock(uint16_t port, std::string_view bytes) {
    for (char c : bytes) Send(port, static_cast<uint8_t>(c));
  }
  virtual FossilStatus Status(uint16_t port) = 0;
  // The next received byte; only called when Status says data is ready.
  virtual uint8_t Receive(uint16_t port) = 0;
  virtual void SetDtr(uint16_t port, bool on) = 0;
  // Waits until everything queued has been sent.
  virtual void FlushOutput(uint16_t port) = 0;
  // Throws away what is still queued for sending.
  virtual void PurgeOutput(uint16_t port) = 0;
  virtual void PurgeInput(uint16_t port) = 0;

  // Hands queued output to the transport without waiting for the line; the
  // door calls it before every wait.
  virtual void Push() {}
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
  // The very end of the run, after the port layer's last de-initialise call
  // (which leaves the line usable: the hang-up still talks to the modem after
  // it, and a run-time error report may follow it): what is still queued goes
  // out, the line's settings are given back, descriptors are closed. Safe to
  // call more than once; nothing is sent afterwards.
  virtual void Close() {}
};

}  // namespace comm
