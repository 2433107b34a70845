// SPDX-License-Identifier: MIT
#include "comm/com_port_driver.h"

#include <cerrno>

#include "platform/system_win.h"

namespace comm {

namespace win = platform::win;

namespace {

// How long one write waits for the port to take bytes, so that a signal or
// a stall is noticed between writes.
constexpr DWORD kWriteSliceMs = 100;

bool TimedOut(DWORD err) {
  return err == ERROR_SEM_TIMEOUT || err == ERROR_TIMEOUT || err == WAIT_TIMEOUT;
}

}  // namespace

// The open port, its settings as we found them, and the overlapped state of
// the wait for input (its event is the descriptor the waiter watches) and
// of reads and writes.
struct ComPortDriver::Port {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DCB saved_state{};
  COMMTIMEOUTS saved_timeouts{};
  bool saved_timeouts_valid = false;
  bool saved = false;
  OVERLAPPED wait{};
  DWORD wait_mask = 0;
  DWORD saved_mask = 0;
  bool saved_mask_valid = false;
  bool waiting = false;
  OVERLAPPED io{};
};

ComPortDriver::ComPortDriver(std::string device, bool utf8)
    : SerialLine(std::move(device), utf8), port_(std::make_unique<Port>()) {}

ComPortDriver::ComPortDriver(HANDLE handle, bool utf8)
    : SerialLine("handle " + std::to_string(win::FromHandle(handle)), utf8),
      inherited_(handle),
      port_(std::make_unique<Port>()) {}

ComPortDriver::~ComPortDriver() {
  Close();
}

void ComPortDriver::SetSpeed(int32_t bps) {
  bps_ = bps;
  ClearNote();
  if (port_->handle != INVALID_HANDLE_VALUE) ApplySettings();
}

bool ComPortDriver::ApplySettings() {
  DCB dcb = port_->saved_state;
  dcb.DCBlength = sizeof dcb;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  // Raw bytes both ways: no software flow control, nothing replaced or
  // dropped, and DTR up for the modem.
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  if (bps_ > 0) dcb.BaudRate = static_cast<DWORD>(bps_);
  if (WriteState(dcb)) return true;
  if (bps_ <= 0 || bps_ == kFallbackBps) return false;
  dcb.BaudRate = kFallbackBps;
  if (!WriteState(dcb)) return false;
  NoteFallback(bps_);
  return true;
}

bool ComPortDriver::OpenTransport() {
  if (CarrierLost()) return false;
  Port& p = *port_;
  if (p.handle == INVALID_HANDLE_VALUE) {
    // Overlapped, so that a wait for input can be a handle the waiter sees.
    p.handle = OpenDevice();
    if (p.handle == INVALID_HANDLE_VALUE) return false;
    p.saved_state.DCBlength = sizeof p.saved_state;
    if (!ReadState(p.saved_state)) {
      CloseTransport();
      return false;  // not a serial port
    }
    p.saved_timeouts_valid = GetCommTimeouts(p.handle, &p.saved_timeouts) != 0;
    p.saved_mask_valid = GetCommMask(p.handle, &p.saved_mask) != 0;
    p.saved = true;
    p.wait.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    p.io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (p.wait.hEvent == nullptr || p.io.hEvent == nullptr) {
      CloseTransport();
      return false;
    }
    in_fd_ = win::FromHandle(p.wait.hEvent);
    out_fd_ = win::FromHandle(p.handle);
  }
  if (!ApplySettings()) {
    CloseTransport();
    return false;
  }
  // A read returns at once with what has arrived; a write waits a slice
  // at most for the port to take its bytes.
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  t.WriteTotalTimeoutConstant = kWriteSliceMs;
  SetCommTimeouts(p.handle, &t);
  // Only received bytes end a wait: DCD is asked for at every carrier
  // check, and some ports cannot report line changes as events.
  SetCommMask(p.handle, EV_RXCHAR);
  reads_safe_ = true;
  ArmInputWait();
  return true;
}

void ComPortDriver::ArmInputWait() {
  Port& p = *port_;
  if (p.handle == INVALID_HANDLE_VALUE) return;
  if (p.waiting) {
    if (!HasOverlappedIoCompleted(&p.wait)) return;
    p.waiting = false;
  }
  ResetEvent(p.wait.hEvent);
  if (WaitCommEvent(p.handle, &p.wait_mask, &p.wait)) {
    SetEvent(p.wait.hEvent);  // something arrived meanwhile: look at once
  } else if (GetLastError() == ERROR_IO_PENDING) {
    p.waiting = true;
  }
}

ssize_t ComPortDriver::ReadSome(char* buf, size_t len) {
  DWORD n = 0;
  if (!ReadPort(buf, static_cast<DWORD>(len > 65536 ? 65536 : len), n)) {
    errno = EIO;
    return -1;
  }
  if (n > 0) return static_cast<ssize_t>(n);
  // Nothing there: the next wait sleeps until a byte comes.
  ArmInputWait();
  errno = EAGAIN;
  return -1;
}

ssize_t ComPortDriver::WriteSome(const char* buf, size_t len) {
  DWORD n = 0;
  if (!WritePort(buf, static_cast<DWORD>(len > 65536 ? 65536 : len), n)) {
    errno = EIO;
    return -1;
  }
  if (n == 0) {
    errno = EAGAIN;  // the port took nothing within the slice
    return -1;
  }
  return static_cast<ssize_t>(n);
}

HANDLE ComPortDriver::OpenDevice() {
  if (inherited_ != INVALID_HANDLE_VALUE) {
    // The copy shares the BBS's port and its way of I/O; closing it leaves
    // the BBS's handle open.
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), inherited_, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      return INVALID_HANDLE_VALUE;
    return copy;
  }
  // Overlapped, so that a wait for input can be a handle the waiter sees.
  return CreateFileA(Device().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OVERLAPPED, nullptr);
}

bool ComPortDriver::ReadState(DCB& state) {
  return GetCommState(port_->handle, &state) != 0;
}

bool ComPortDriver::WriteState(const DCB& state) {
  DCB copy = state;
  return SetCommState(port_->handle, &copy) != 0;
}

bool ComPortDriver::ModemStatus(DWORD& lines) {
  return GetCommModemStatus(port_->handle, &lines) != 0;
}

bool ComPortDriver::SetLine(DWORD function) {
  return EscapeCommFunction(port_->handle, function) != 0;
}

bool ComPortDriver::ReadPort(char* buf, DWORD len, DWORD& got) {
  Port& p = *port_;
  ResetEvent(p.io.hEvent);
  if (ReadFile(p.handle, buf, len, &got, &p.io)) return true;
  return GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(p.handle, &p.io, &got, TRUE);
}

bool ComPortDriver::WritePort(const char* buf, DWORD len, DWORD& put) {
  Port& p = *port_;
  ResetEvent(p.io.hEvent);
  if (WriteFile(p.handle, buf, len, &put, &p.io)) return true;
  if (GetLastError() != ERROR_IO_PENDING) return false;
  // The write timeout ends the wait with what the port took.
  return GetOverlappedResult(p.handle, &p.io, &put, TRUE) || TimedOut(GetLastError());
}

void ComPortDriver::PurgePort(DWORD what) {
  PurgeComm(port_->handle, what);
}

void ComPortDriver::RestoreTransport() {
  Port& p = *port_;
  if (p.handle == INVALID_HANDLE_VALUE || !p.saved) return;
  WriteState(p.saved_state);
  if (p.saved_timeouts_valid) SetCommTimeouts(p.handle, &p.saved_timeouts);
}

void ComPortDriver::CloseTransport() {
  Port& p = *port_;
  if (p.handle != INVALID_HANDLE_VALUE) {
    // A new mask ends the wait for input; it must be over before its
    // OVERLAPPED goes away.
    SetCommMask(p.handle, 0);
    if (p.waiting) {
      DWORD ignored = 0;
      CancelIoEx(p.handle, &p.wait);
      GetOverlappedResult(p.handle, &p.wait, &ignored, TRUE);
      p.waiting = false;
    }
    // The mask belongs to the port, which a BBS's handle shares.
    if (p.saved_mask_valid) SetCommMask(p.handle, p.saved_mask);
    p.saved_mask_valid = false;
    CloseHandle(p.handle);
    p.handle = INVALID_HANDLE_VALUE;
  }
  for (HANDLE* ev : {&p.wait.hEvent, &p.io.hEvent}) {
    if (*ev != nullptr) CloseHandle(*ev);
    *ev = nullptr;
  }
  p.saved = false;
  in_fd_ = out_fd_ = -1;
  reads_safe_ = false;
}

bool ComPortDriver::LineCarrier() {
  if (port_->handle == INVALID_HANDLE_VALUE) return false;
  if (!HasModemLines()) return true;
  DWORD lines = 0;
  if (ModemStatus(lines)) return (lines & MS_RLSD_ON) != 0;
  LosesModemLines();
  return true;
}

void ComPortDriver::LowerDtr() {
  if (port_->handle == INVALID_HANDLE_VALUE) return;
  Push();  // the goodbye first
  if (!SetLine(CLRDTR)) LosesModemLines();
}

void ComPortDriver::RaiseDtr() {
  if (port_->handle == INVALID_HANDLE_VALUE) return;
  if (!SetLine(SETDTR)) LosesModemLines();
}

int ComPortDriver::DeviceOutputQueued() {
  if (port_->handle == INVALID_HANDLE_VALUE) return -1;
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(port_->handle, &errors, &status)) return -1;
  return static_cast<int>(status.cbOutQue);
}

void ComPortDriver::PurgeDevice() {
  if (port_->handle != INVALID_HANDLE_VALUE) PurgePort(PURGE_TXABORT | PURGE_TXCLEAR);
}

}  // namespace comm
