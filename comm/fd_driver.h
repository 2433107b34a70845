// SPDX-License-Identifier: MIT
// The common part of the transports that sit on file descriptors (standard
// input and output, an inherited socket, a serial device).
//
// Output is buffered: Send and SendBlock only append, and Push hands the
// whole buffer to the descriptor with as few write() calls as it takes (one,
// unless the descriptor is full). Input is read without blocking whenever the
// status is asked for and held decoded in memory, so the waiter is told about
// it through InputBuffered. A hang-up seen on the way (end of input, a write
// error, a reset) is a lost carrier, and it stays lost.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "comm/line_driver.h"
#include "comm/utf8.h"

namespace comm {

class FdDriver : public LineDriver {
 public:
  // Decoded input held before reading stops (the kernel holds the rest).
  static constexpr size_t kInputLimit = 4096;
  // The most one read takes from the line.
  static constexpr size_t kReadChunk = 4096;
  // A send that leaves more than this buffered pushes at once, so a long
  // display file does not pile up in memory.
  static constexpr size_t kOutputHighWater = 64 * 1024;
  // While a visit runs, a caller who takes no byte for this long while
  // output waits is gone.
  static constexpr int kStallLimitMs = 30000;
  // At the very end we wait less for a caller who does not read; after a
  // signal or a lost carrier (EndQuickly) this is the whole end's time.
  static constexpr int kCloseStallLimitMs = 2000;
  // Where the kernel cannot say whether the other side has read our last
  // bytes (a pty), the end of the run waits this long after the last write
  // (a hang-up ends the wait at once).
  static constexpr int kLingerMs = 300;

  explicit FdDriver(bool utf8) : utf8_(utf8) {}
  FdDriver(const FdDriver&) = delete;
  FdDriver& operator=(const FdDriver&) = delete;

  bool Open() final;
  // Pushes what is buffered and lets go of the transport's settings, but the
  // descriptors stay usable: the hang-up still asks for the carrier and talks
  // to the modem after the release, and a run-time error report may still
  // follow it. Descriptors are closed by Close.
  void Release() final;
  void SetSpeed(int32_t bps) override;
  void Send(uint8_t byte) final;
  void SendBlock(std::string_view bytes) final;
  LineStatus Status() final;
  uint8_t Receive() final;
  void SetDtr(bool on) final;
  // Everything buffered written (waiting as long as the caller takes bytes),
  // then the device drained where it can be.
  void Drain() final;
  // What is still buffered is dropped, and what the device holds where it can;
  // only the rest of a character or command already begun still goes, so the
  // caller's side does not read the next output as part of it.
  void PurgeOutput() final;
  void PurgeInput() final;
  void Push() final;
  void EndQuickly() final;
  int PollFd() const final;
  bool InputBuffered() const final { return in_head_ < in_.size(); }
  void SetEncoding(bool utf8, std::string_view unread) final;

  // The end of the run: buffered output goes out (briefly waited for) and
  // is let settle (see Settle), the transport's settings are given back,
  // descriptors we own are closed.
  // Further calls do nothing; Open afterwards fails.
  void Close() final;
  // Gives the caller's terminal its settings back (safe at any time, more
  // than once; the exit chain calls it).
  void Restore() { RestoreTransport(); }

  bool CarrierLost() const { return lost_; }
  // write() calls made so far (tests and benchmarks count them).
  uint64_t WriteCalls() const { return write_calls_; }
  size_t BufferedOutput() const { return out_.size() - out_head_; }
  // Memory the input takes: what is held, read or not.
  size_t InputHeld() const { return in_.size(); }
  void SetStallLimitMs(int ms) { stall_limit_ms_ = ms; }
  int StallLimitMs() const { return stall_limit_ms_; }
  // The end-of-run waits (tests stretch them to show what else ends them).
  void SetCloseStallLimitMs(int ms) { close_stall_limit_ms_ = ms; }
  void SetLingerMs(int ms) { linger_ms_ = ms; }

 protected:
  // Makes the transport ready; false when it is not usable.
  virtual bool OpenTransport() = 0;
  // Release: settings the caller should not keep while the door is not
  // using the port.
  virtual void ReleaseTransport() {}
  // The exit chain's restore and the first step of Close.
  virtual void RestoreTransport() {}
  // Close: descriptors we own.
  virtual void CloseTransport() {}
  // The line's own carrier signal, asked only while no hang-up was seen.
  virtual bool LineCarrier() { return true; }
  virtual void LowerDtr() {}
  virtual void RaiseDtr() {}
  virtual void DrainDevice() {}
  virtual void PurgeDevice() {}
  // One non-blocking read or write; -1 with errno as the system call sets it.
  virtual ssize_t ReadSome(char* buf, size_t len);
  virtual ssize_t WriteSome(const char* buf, size_t len);
  // Bytes from the line to the caller's bytes, and answers to send (telnet).
  virtual void Unwrap(std::string_view raw, std::string& data, std::string& replies);
  // The caller's bytes to bytes for the line.
  virtual void Wrap(std::string_view data, std::string& out);
  // How many of the bytes not yet written finish a unit whose start has
  // already gone out (the rest of a telnet command); a purge keeps them.
  virtual size_t UnitRest(std::string_view /*unsent*/) const { return 0; }

  // Appended to the output as they are (telnet commands).
  void QueueRaw(std::string_view bytes);
  void MarkLost();
  // How long the end of the run waits for a caller who takes nothing.
  int CloseStallLimitMs() const { return std::min(stall_limit_ms_, close_stall_limit_ms_); }
  // How much longer output that has not moved since last_progress may wait
  // at now before it is given up: what is left of limit_ms, and never past
  // the time of an end after EndQuickly. 0 or less: give it up now. Every
  // wait for the line or its device goes by this one rule.
  int64_t StallLeftMs(int64_t last_progress, int64_t now, int limit_ms) const {
    return std::min(limit_ms - (now - last_progress), QuickEndLeftMs(now));
  }
  // What is left at now of the time of an end after EndQuickly; more than
  // any wait before EndQuickly.
  int64_t QuickEndLeftMs(int64_t now) const {
    return end_by_ms_ >= 0 ? end_by_ms_ - now : std::numeric_limits<int64_t>::max();
  }
  // Waits until the other side has taken what the kernel still holds of
  // our output: while the queue shrinks, and at most CloseStallLimitMs once
  // it stands still; where the kernel cannot say, until the linger after the
  // last write is over. A hang-up or a signal ends it at once, and a quick
  // end's time (EndQuickly) ends it when it is over.
  void Settle();
  // Our output the kernel still holds for the other side (a count that is 0
  // once all is taken), -1 when it cannot say.
  virtual int LineQueued();
  enum class LineWait : uint8_t { kQuiet, kHungUp, kInterrupted };
  // Sleeps up to ms; a hang-up or an error on the output, or a signal, ends
  // the sleep early.
  LineWait WatchLine(int ms);
  // Whether a read can never block now (descriptor non-blocking or the call
  // itself non-blocking); the subclass keeps it true while that holds.
  bool reads_safe_ = false;
  int in_fd_ = -1;
  int out_fd_ = -1;

 private:
  void Fill();
  // Writes until the buffer is empty, the caller stalls past limit_ms, a
  // signal arrives or the line is lost.
  void WriteOut(int limit_ms);
  void Queue(std::string_view cp437);

  bool utf8_;
  Utf8Decoder decoder_;
  bool lost_ = false;
  bool closed_ = false;
  int stall_limit_ms_ = kStallLimitMs;
  int close_stall_limit_ms_ = kCloseStallLimitMs;
  int linger_ms_ = kLingerMs;
  uint64_t write_calls_ = 0;
  int64_t last_write_ms_ = -1;  // monotonic time of the last write that took bytes
  // Monotonic time by which an end after EndQuickly is over; -1 before.
  int64_t end_by_ms_ = -1;
  std::string out_;
  size_t out_head_ = 0;
  std::string in_;
  size_t in_head_ = 0;
  std::string scratch_;
  // What one read decoded into, kept between reads.
  std::string data_;
  std::string replies_;
};

}  // namespace comm
