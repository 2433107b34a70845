// SPDX-License-Identifier: MIT
// The caller's transport, chosen once the configuration and the drop file are
// known. Until then (and in local mode) there is no driver: an open fails the
// way a missing serial driver does.
#pragma once

#include <memory>

#include "comm/line_driver.h"
#include "platform/waiter.h"
#include "setup/session.h"

namespace app {

class TransportSlot : public comm::LineDriver {
 public:
  // Builds the transport that the switches and the drop file name.
  void Choose(setup::Session& s);
  platform::PollWaiter::Source WaitSource();

  bool Open() override { return driver_ && driver_->Open(); }
  void Release() override {
    if (driver_) driver_->Release();
  }
  void SetSpeed(int32_t bps) override {
    if (driver_) driver_->SetSpeed(bps);
  }
  void Send(uint8_t byte) override {
    if (driver_) driver_->Send(byte);
  }
  void SendBlock(std::string_view bytes) override {
    if (driver_) driver_->SendBlock(bytes);
  }
  comm::LineStatus Status() override { return driver_ ? driver_->Status() : comm::LineStatus{}; }
  uint8_t Receive() override { return driver_ ? driver_->Receive() : 0; }
  void SetDtr(bool on) override {
    if (driver_) driver_->SetDtr(on);
  }
  void Drain() override {
    if (driver_) driver_->Drain();
  }
  void PurgeOutput() override {
    if (driver_) driver_->PurgeOutput();
  }
  void PurgeInput() override {
    if (driver_) driver_->PurgeInput();
  }
  void Push() override {
    if (driver_) driver_->Push();
  }
  void EndQuickly() override {
    if (driver_) driver_->EndQuickly();
  }
  void SetEncoding(bool utf8, std::string_view unread) override {
    if (driver_) driver_->SetEncoding(utf8, unread);
  }
  void Close() override {
    if (driver_) driver_->Close();
  }
  int PollFd() const override { return driver_ ? driver_->PollFd() : -1; }
  bool InputBuffered() const override { return driver_ && driver_->InputBuffered(); }

 private:
  std::unique_ptr<comm::LineDriver> driver_;
  platform::PollWaiter::Source source_;
};

}  // namespace app
