// SPDX-License-Identifier: MIT
// A scripted caller's line that records what the caller was sent.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/line_driver.h"
#include "tests/support/fakes.h"

namespace test {

// The caller's line: scripted input and carrier, recorded output and calls.
class FakeDriver : public comm::LineDriver, public Scripted {
 public:
  explicit FakeDriver(const FakeClock& clock) : clock_(clock) {}

  // Caller input arriving at at_ms (monotonic).
  void Receive(std::string_view bytes, int64_t at_ms);
  void Receive(std::string_view bytes) { Receive(bytes, clock_.MonotonicMs()); }
  // Carrier drops at at_ms.
  void DropCarrierAt(int64_t at_ms) { carrier_drop_at_ = at_ms; }
  void SetCarrier(bool on) {
    carrier_ = on;
    carrier_drop_at_.reset();
  }

  bool Open() override;
  void Release() override;
  void SetSpeed(int32_t bps) override;
  void Send(uint8_t byte) override;
  void SendBlock(std::string_view bytes) override;
  comm::LineStatus Status() override;
  uint8_t Receive() override;
  void SetDtr(bool on) override;
  void Drain() override;
  void PurgeOutput() override;
  void PurgeInput() override;
  void Push() override { ++pushes; }
  void EndQuickly() override { calls.emplace_back("EndQuickly"); }
  // Recorded as "SetEncoding UTF-8" or "SetEncoding CP437"; the unread bytes
  // are received again at once, ahead of the rest of the script.
  void SetEncoding(bool utf8, std::string_view unread) override;
  std::optional<int64_t> NextEventAt() const override;

  bool open_answer = true;
  std::string sent;                // every byte the caller was sent
  std::vector<std::string> calls;  // "Open", "SetSpeed 2400", "SetDtr 0", ...
  int pushes = 0;
  bool dtr = true;
  bool utf8 = false;  // as the last SetEncoding said
  // Called after each SetDtr, e.g. to let the "modem" drop the carrier.
  std::function<void(bool)> on_dtr;
  // Sees every byte sent, whatever a test takes from sent.
  std::function<void(std::string_view)> on_send;

  // Takes and clears what was sent so far.
  std::string TakeSent() {
    std::string s;
    s.swap(sent);
    return s;
  }
  bool carrier() const;

 private:
  struct Input {
    int64_t at;
    uint8_t byte;
  };
  const FakeClock& clock_;
  std::deque<Input> input_;
  bool carrier_ = true;
  std::optional<int64_t> carrier_drop_at_;
};

}  // namespace test
