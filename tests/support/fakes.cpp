// SPDX-License-Identifier: MIT
#include "tests/support/fakes.h"

#include <chrono>

namespace test {

namespace {

int64_t CivilToMs(const platform::DateTime& t) {
  using namespace std::chrono;
  const sys_days days =
      year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
  return static_cast<int64_t>(days.time_since_epoch().count()) * 86400000LL +
         ((t.hour * 60LL + t.minute) * 60LL + t.second) * 1000LL + t.hundredths * 10LL;
}

}  // namespace

FakeClock::FakeClock(platform::DateTime start) {
  SetDateTime(start);
}

void FakeClock::SetDateTime(platform::DateTime t) {
  epoch_offset_ms_ = CivilToMs(t) - now_ms_;
}

platform::DateTime FakeClock::Now() const {
  using namespace std::chrono;
  const int64_t ms = now_ms_ + epoch_offset_ms_;
  int64_t days = ms / 86400000LL;
  int64_t rest = ms % 86400000LL;
  if (rest < 0) {
    rest += 86400000LL;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  platform::DateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.hundredths = static_cast<int>(rest / 10 % 100);
  return t;
}

std::optional<int64_t> FakeWaiter::NextEvent() const {
  std::optional<int64_t> next;
  for (const Scripted* s : sources_) {
    auto at = s->NextEventAt();
    if (at && (!next || *at < *next)) next = at;
  }
  return next;
}

void FakeWaiter::WaitForInput(int timeout_ms) {
  ++waits;
  if (on_wait) on_wait();
  const int64_t now = clock_.MonotonicMs();
  const auto next = NextEvent();
  if (next && *next <= now) {
    idle_since_ = -1;
    return;
  }
  int64_t until = now + (timeout_ms < 0 ? idle_limit_ms : timeout_ms);
  if (next && *next < until) until = *next;
  if (!next) {
    if (idle_since_ < 0) idle_since_ = now;
    if (until - idle_since_ > idle_limit_ms) throw ScriptExhausted();
  } else {
    idle_since_ = -1;
  }
  clock_.AdvanceTo(until);
}

void FakeWaiter::Sleep(int ms) {
  if (on_wait) on_wait();
  slept_ms += ms;
  clock_.Advance(ms);
}

void FakeKeyboard::Type(std::string_view keys, int64_t at_ms) {
  for (char c : keys) keys_.push_back({at_ms, static_cast<uint8_t>(c)});
}

void FakeKeyboard::Extended(uint8_t scan_code, int64_t at_ms) {
  keys_.push_back({at_ms, 0});
  keys_.push_back({at_ms, scan_code});
}

bool FakeKeyboard::KeyPressed() {
  return !keys_.empty() && keys_.front().at <= clock_.MonotonicMs();
}

uint8_t FakeKeyboard::ReadKey() {
  if (!KeyPressed()) return 0;
  const uint8_t code = keys_.front().code;
  keys_.pop_front();
  return code;
}

std::optional<int64_t> FakeKeyboard::NextEventAt() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.front().at;
}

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
