// SPDX-License-Identifier: MIT
#include "comm/port.h"

#include <utility>

namespace comm {

namespace {

// The line of a port that has none: it does not open and has no carrier.
class NoLine : public LineDriver {
 public:
  bool Open() override { return false; }
  void Release() override {}
  void SetSpeed(int32_t /*bps*/) override {}
  void Send(uint8_t /*byte*/) override {}
  LineStatus Status() override { return {}; }
  uint8_t Receive() override { return 0; }
  void SetDtr(bool /*on*/) override {}
  void Drain() override {}
  void PurgeOutput() override {}
  void PurgeInput() override {}
};

}  // namespace

uint8_t FossilSpeedCode(int32_t bps) {
  uint8_t code = 0x00;  // 19200, and every speed the table does not know
  switch (bps) {
    case 300:
      code = 0x40;
      break;
    case 600:
      code = 0x60;
      break;
    case 1200:
      code = 0x80;
      break;
    case 2400:
      code = 0xA0;
      break;
    case 4800:
      code = 0xC0;
      break;
    case 9600:
      code = 0xE0;
      break;
    case 19200:
      code = 0x00;
      break;
    case 38400:
      code = 0x20;
      break;
    case 57600:
      code = 0x40;
      break;
    case 76800:
      code = 0x60;
      break;
    case 115200:
      code = 0x80;
      break;
    default:
      break;
  }
  // For 2400 this is A0h | 03h = A3h; 300 and 57600 both give 43h.
  return static_cast<uint8_t>(code | 0x03);
}

SerialPort::SerialPort() : owned_(std::make_unique<NoLine>()), driver_(owned_.get()) {}
SerialPort::~SerialPort() = default;

bool SerialPort::HasLine() const {
  return has_line_;
}

void SerialPort::Attach(std::unique_ptr<LineDriver> driver, platform::PollWaiter::Source source) {
  owned_ = std::move(driver);
  driver_ = owned_.get();
  source_ = std::move(source);
  has_line_ = true;
}

platform::PollWaiter::Source SerialPort::WaitSource() {
  return platform::PollWaiter::Source{
      [this] { return source_.fd ? source_.fd() : -1; },
      [this] { return source_.pending ? source_.pending() : false; },
      [this] { return source_.deadline_ms ? source_.deadline_ms() : -1; },
  };
}

void SerialPort::Close() {
  driver_->Close();
}

void SerialPort::ComOpen(uint8_t port) {
  CurrentPort = port;
  FossilPortIndex = static_cast<uint16_t>(port - 1);
  driver_->Release();
  open_ok_ = driver_->Open();
}

void SerialPort::ComSetSpeed(int32_t bps) {
  driver_->SetSpeed(bps);
}

void SerialPort::ComSend(uint8_t byte) {
  driver_->Send(byte);
}

void SerialPort::ComSendText(std::string_view bytes) {
  driver_->SendBlock(bytes);
}

uint8_t SerialPort::ComReceive() {
  if (!driver_->Status().data_ready) return 0;
  return driver_->Receive();
}

bool SerialPort::ComCarrier() {
  return driver_->Status().carrier;
}

bool SerialPort::ComCharsWaiting() {
  return driver_->Status().data_ready;
}

void SerialPort::ComSetDtr(bool on) {
  driver_->SetDtr(on);
}

void SerialPort::ComDrainOutput() {
  driver_->Drain();
}

void SerialPort::ComPurgeOutput() {
  driver_->PurgeOutput();
}

void SerialPort::ComClose(uint8_t /*port*/) {
  driver_->Release();
  opened_ = false;
}

void SerialPort::ComCloseAll() {
  driver_->Release();
}

void SerialPort::ComFlush() {
  driver_->Push();
}

void SerialPort::ComEndQuickly() {
  driver_->EndQuickly();
}

void SerialPort::ComSetEncoding(bool utf8, std::string_view unread) {
  driver_->SetEncoding(utf8, unread);
}

void SerialPort::OpenRemotePort(uint8_t com_port, int32_t locked_baud_rate, int32_t baud_rate) {
  ComOpen(com_port);
  ComSetSpeed(locked_baud_rate != 0 ? locked_baud_rate : baud_rate);
  opened_ = true;
}

}  // namespace comm
