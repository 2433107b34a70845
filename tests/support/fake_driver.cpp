// SPDX-License-Identifier: MIT
#include "tests/support/fake_driver.h"

namespace test {

void FakeDriver::Receive(std::string_view bytes, int64_t at_ms) {
  for (char c : bytes) input_.push_back({at_ms, static_cast<uint8_t>(c)});
}

bool FakeDriver::carrier() const {
  if (carrier_drop_at_ && clock_.MonotonicMs() >= *carrier_drop_at_) return false;
  return carrier_;
}

bool FakeDriver::Open() {
  calls.emplace_back("Open");
  return open_answer;
}

void FakeDriver::Release() {
  calls.emplace_back("Release");
}

void FakeDriver::SetSpeed(int32_t bps) {
  calls.push_back("SetSpeed " + std::to_string(bps));
}

void FakeDriver::Send(uint8_t byte) {
  sent.push_back(static_cast<char>(byte));
  if (on_send) on_send(std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

void FakeDriver::SendBlock(std::string_view bytes) {
  sent.append(bytes);
  if (on_send) on_send(bytes);
}

comm::LineStatus FakeDriver::Status() {
  comm::LineStatus st;
  st.data_ready = !input_.empty() && input_.front().at <= clock_.MonotonicMs();
  st.carrier = carrier();
  return st;
}

uint8_t FakeDriver::Receive() {
  if (input_.empty() || input_.front().at > clock_.MonotonicMs()) return 0;
  const uint8_t b = input_.front().byte;
  input_.pop_front();
  return b;
}

void FakeDriver::SetDtr(bool on) {
  calls.push_back(std::string("SetDtr ") + (on ? "1" : "0"));
  dtr = on;
  if (on_dtr) on_dtr(on);
}

void FakeDriver::Drain() {
  calls.emplace_back("Drain");
}
void FakeDriver::PurgeOutput() {
  calls.emplace_back("PurgeOutput");
}
void FakeDriver::PurgeInput() {
  calls.emplace_back("PurgeInput");
}

void FakeDriver::SetEncoding(bool on, std::string_view unread) {
  calls.push_back(on ? "SetEncoding UTF-8" : "SetEncoding CP437");
  utf8 = on;
  const int64_t now = clock_.MonotonicMs();
  for (auto it = unread.rbegin(); it != unread.rend(); ++it)
    input_.push_front({now, static_cast<uint8_t>(*it)});
}

std::optional<int64_t> FakeDriver::NextEventAt() const {
  std::optional<int64_t> next;
  if (!input_.empty()) next = input_.front().at;
  if (carrier_drop_at_ && carrier_ && *carrier_drop_at_ > clock_.MonotonicMs() &&
      (!next || *carrier_drop_at_ < *next))
    next = carrier_drop_at_;
  // A carrier drop that has happened is an event the door should see at once.
  if (carrier_drop_at_ && carrier_ && *carrier_drop_at_ <= clock_.MonotonicMs())
    next = clock_.MonotonicMs();
  return next;
}

}  // namespace test
