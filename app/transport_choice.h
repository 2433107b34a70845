// The caller's transport, chosen once the configuration and the drop file are
// known. Until then (and in local mode) there is no driver: an open fails the
// way a missing serial driver does.
#pragma once

#include <memory>

#include "comm/fossil.h"
#include "platform/waiter.h"
#include "setup/session.h"

namespace app {

class TransportSlot : public comm::FossilDriver {
 public:
  // Builds the transport that the switches and the drop file name.
  void Choose(setup::Session& s);
  platform::PollWaiter::Source WaitSource();

  uint16_t Init(uint16_t port) override { return driver_ ? driver_->Init(port) : 0; }
  void Deinit(uint16_t port) override {
    if (driver_) driver_->Deinit(port);
  }
  void SetSpeed(uint16_t port, int32_t bps) override {
    if (driver_) driver_->SetSpeed(port, bps);
  }
  void Send(uint16_t port, uint8_t byte) override {
    if (driver_) driver_->Send(port, byte);
  }
  void SendBlock(uint16_t port, std::string_view bytes) override {
    if (driver_) driver_->SendBlock(port, bytes);
  }
  comm::FossilStatus Status(uint16_t port) override {
    return driver_ ? driver_->Status(port) : comm::FossilStatus{};
  }
  uint8_t Receive(uint16_t port) override { return driver_ ? driver_->Receive(port) : 0; }
  void SetDtr(uint16_t port, bool on) override {
    if (driver_) driver_->SetDtr(port, on);
  }
  void FlushOutput(uint16_t port) override {
    if (driver_) driver_->FlushOutput(port);
  }
  void PurgeOutput(uint16_t port) override {
    if (driver_) driver_->PurgeOutput(port);
  }
  void PurgeInput(uint16_t port) override {
    if (driver_) driver_->PurgeInput(port);
  }
  void Push() override {
    if (driver_) driver_->Push();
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
  std::unique_ptr<comm::FossilDriver> driver_;
  platform::PollWaiter::Source source_;
};

}  // namespace app
