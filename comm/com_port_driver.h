// SPDX-License-Identifier: MIT
// A COM port on Windows (\\.\COM<n>, from the drop file or /C, or the device
// named by /D<path>): 8N1 at the configured or locked speed, DCD as the
// carrier, DTR dropped for a hang-up, and the same drain and stall limits
// as the serial device on Linux. A port the BBS opened and hands over as a
// handle is served on a duplicate of that handle: the BBS's own stays open
// and gets the port's settings back. Windows builds only.
#pragma once

#include <windows.h>
#undef Yield

#include <memory>
#include <string>

#include "comm/fd_driver.h"

namespace comm {

class ComPortDriver : public FdDriver {
 public:
  // The speed a port runs at when the one asked for is refused.
  static constexpr int32_t kFallbackBps = 19200;
  // How long one write waits for the port to take bytes, so that a signal
  // or a stall is noticed between writes.
  static constexpr int kWriteSliceMs = 100;

  ComPortDriver(std::string device, bool utf8);
  // On the BBS's open port; the driver works on a copy of handle and never
  // closes the handle itself.
  ComPortDriver(HANDLE handle, bool utf8);
  ~ComPortDriver() override;

  void SetSpeed(int32_t bps) override;
  // What the last SetSpeed had to say ("" when the speed was set as asked).
  const std::string& Note() const { return note_; }
  const std::string& Device() const { return device_; }
  // Whether the port reports its modem lines (a null-modem pipe may not).
  bool HasModemLines() const { return modem_lines_; }

 protected:
  // Opens the port (once) and sets 8N1 at the speed last set; reads never
  // wait, and a wait for input ends on the port's first received byte.
  bool OpenTransport() override;
  // Nothing: the hang-up still talks to the modem after the release, at
  // the same speed and settings.
  void ReleaseTransport() override {}
  void RestoreTransport() override;
  void CloseTransport() override;
  // DCD; a port without modem lines counts as carrying while it works.
  bool LineCarrier() override;
  void LowerDtr() override;
  void RaiseDtr() override;
  // Waits while the port's queue shrinks; a queue that stands still for the
  // stall limit, or is not empty when a quick end's time is over, is thrown
  // away and the line counted as lost.
  void DrainDevice() override;
  void PurgeDevice() override;
  // The end of the run waits while the port's queue empties.
  int LineQueued() override { return DeviceOutputQueued(); }
  ssize_t ReadSome(char* buf, size_t len) override;
  ssize_t WriteSome(const char* buf, size_t len) override;
  // Opens the device, or makes the copy of the BBS's handle. The port's
  // system calls, one each, so that a test can stand in for a
  // port where there is none.
  virtual HANDLE OpenDevice();
  virtual bool ReadState(DCB& state);
  virtual bool WriteState(const DCB& state);
  virtual bool ModemStatus(DWORD& lines);
  // EscapeCommFunction: SETDTR, CLRDTR.
  virtual bool SetLine(DWORD function);
  // One read of what has arrived (never waits) and one write (waits a
  // slice at most); false when the port failed.
  virtual bool ReadPort(char* buf, DWORD len, DWORD& got);
  virtual bool WritePort(const char* buf, DWORD len, DWORD& put);
  virtual void PurgePort(DWORD what);
  // Bytes the port still holds for sending, -1 when it cannot say.
  virtual int DeviceOutputQueued();

 private:
  struct Port;
  bool ApplySettings();
  void ArmInputWait();

  std::string device_;
  HANDLE inherited_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<Port> port_;
  int32_t bps_ = 0;
  std::string note_;
  bool modem_lines_ = true;
};

}  // namespace comm
