// SPDX-License-Identifier: MIT
// The serial line on Windows: a COM port (\\.\COM<n>, from the drop file or
// /C, or the device named by /D<path>). A port the BBS opened and hands over
// as a handle is served on a duplicate of that handle: the BBS's own stays
// open and gets the port's settings back. Windows builds only.
#pragma once

#include <windows.h>
#undef Yield

#include <memory>
#include <string>

#include "comm/serial_line.h"

namespace comm {

class ComPortDriver : public SerialLine {
 public:
  // On the BBS's open port; the driver works on a copy of handle and never
  // closes the handle itself.
  ComPortDriver(HANDLE handle, bool utf8);
  // On the port device names, which the driver opens.
  ComPortDriver(std::string device, bool utf8);
  ~ComPortDriver() override;

  // A speed the port refuses runs at the fallback speed.
  void SetSpeed(int32_t bps) override;

 protected:
  // Each hook below rests on the port's system calls beside it, one each,
  // so that a test can stand in for a port where there is none.
  //
  // Opens the port (once) and sets 8N1 at the speed last set; reads never
  // wait, and a wait for input ends on the port's first received byte.
  bool OpenTransport() override;
  // Opens the device, or makes the copy of the BBS's handle.
  virtual HANDLE OpenDevice();
  virtual bool ReadState(DCB& state);
  virtual bool WriteState(const DCB& state);
  void RestoreTransport() override;
  void CloseTransport() override;
  // One read of what has arrived (never waits) and one write (waits a
  // slice at most); the port's calls under them say false when it failed.
  ssize_t ReadSome(char* buf, size_t len) override;
  virtual bool ReadPort(char* buf, DWORD len, DWORD& got);
  ssize_t WriteSome(const char* buf, size_t len) override;
  virtual bool WritePort(const char* buf, DWORD len, DWORD& put);
  // A port that cannot report its modem lines counts as carrying while it
  // works.
  bool LineCarrier() override;
  virtual bool ModemStatus(DWORD& lines);
  void LowerDtr() override;
  void RaiseDtr() override;
  // EscapeCommFunction: SETDTR, CLRDTR.
  virtual bool SetLine(DWORD function);
  // ClearCommError's count of what the port still holds for sending; the
  // end of the run waits while it goes down.
  int DeviceOutputQueued() override;
  int LineQueued() override { return DeviceOutputQueued(); }
  void PurgeDevice() override;
  virtual void PurgePort(DWORD what);

 private:
  struct Port;
  bool ApplySettings();
  void ArmInputWait();

  HANDLE inherited_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<Port> port_;
  int32_t bps_ = 0;
};

}  // namespace comm
