// SPDX-License-Identifier: MIT
#include "comm/port.h"

namespace comm {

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
  return static_cast<uint8_t>(code | 0x03);
}

void SerialPort::ComOpen(uint8_t port) {
  CurrentPort = port;
  FossilPortIndex = static_cast<uint16_t>(port - 1);
  driver_.Release();
  PortOpenOk = driver_.Open();
}

void SerialPort::ComSetSpeed(int32_t bps) {
  driver_.SetSpeed(bps);
}

void SerialPort::ComSend(uint8_t byte) {
  driver_.Send(byte);
}

void SerialPort::ComSendText(std::string_view bytes) {
  driver_.SendBlock(bytes);
}

uint8_t SerialPort::ComReceive() {
  if (!driver_.Status().data_ready) return 0;
  return driver_.Receive();
}

bool SerialPort::ComCarrier() {
  return driver_.Status().carrier;
}

bool SerialPort::ComCharsWaiting() {
  return driver_.Status().data_ready;
}

void SerialPort::ComSetDtr(bool on) {
  driver_.SetDtr(on);
}

void SerialPort::ComDrainOutput() {
  driver_.Drain();
}

void SerialPort::ComPurgeOutput() {
  driver_.PurgeOutput();
}

void SerialPort::ComClose(uint8_t /*port*/) {
  driver_.Release();
}

void SerialPort::ComCloseAll() {
  driver_.Release();
}

void SerialPort::ComFlush() {
  driver_.Push();
}

void SerialPort::ComEndQuickly() {
  driver_.EndQuickly();
}

void SerialPort::ComSetEncoding(bool utf8, std::string_view unread) {
  driver_.SetEncoding(utf8, unread);
}

void SerialPort::OpenRemotePort(uint8_t com_port, int32_t locked_baud_rate, int32_t baud_rate) {
  ComOpen(com_port);
  ComSetSpeed(locked_baud_rate != 0 ? locked_baud_rate : baud_rate);
  PortOpened = true;
}

}  // namespace comm
