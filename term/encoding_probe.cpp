// SPDX-License-Identifier: MIT
#include "term/encoding_probe.h"

#include <algorithm>

namespace term {

namespace {

// More digits than a screen has rows or columns: not a report.
constexpr int kMostDigits = 4;
// After a wait that ended with nothing from the caller (a SysOp key, a
// signal, a telnet negotiation), the next pause is a plain sleep this long,
// so something else that keeps the waiter awake cannot make the probe spin.
constexpr int kQuietSliceMs = 20;
// Keys typed while the terminal is asked that are kept (far more than anyone
// types in half a second); more ends the wait.
constexpr size_t kMostKeys = 1024;

bool IsDigit(uint8_t b) {
  return b >= '0' && b <= '9';
}

}  // namespace

void CursorReportReader::GiveUpReport() {
  keys_ += held_;
  held_.clear();
  state_ = State::kKeys;
  digits_ = 0;
  column_value_ = 0;
}

bool CursorReportReader::Feed(uint8_t byte) {
  const char c = static_cast<char>(byte);
  if (Done()) {
    keys_.push_back(c);
    return true;
  }
  // A byte that breaks the pattern ends the possible report: what was held
  // is keys, and the byte is looked at again (it may start a report).
  for (;;) {
    switch (state_) {
      case State::kKeys:
        if (byte == 0x1B) {
          held_.push_back(c);
          state_ = State::kEsc;
        } else {
          keys_.push_back(c);
        }
        return false;
      case State::kEsc:
        if (byte == '[') {
          held_.push_back(c);
          state_ = State::kRow;
          digits_ = 0;
          return false;
        }
        break;
      case State::kRow:
        if (IsDigit(byte) && digits_ < kMostDigits) {
          held_.push_back(c);
          ++digits_;
          return false;
        }
        if (byte == ';') {
          held_.push_back(c);
          state_ = State::kColumn;
          digits_ = 0;
          column_value_ = 0;
          return false;
        }
        break;
      case State::kColumn:
        if (IsDigit(byte) && digits_ < kMostDigits) {
          held_.push_back(c);
          ++digits_;
          column_value_ = column_value_ * 10 + (byte - '0');
          return false;
        }
        if (byte == 'R' && digits_ > 0 && column_value_ > 0) {
          column_ = column_value_;
          held_.clear();
          state_ = State::kKeys;
          return true;
        }
        break;
    }
    GiveUpReport();
  }
}

std::string CursorReportReader::TakeKeys() {
  std::string keys;
  keys.swap(keys_);
  keys += held_;
  held_.clear();
  state_ = State::kKeys;
  digits_ = 0;
  column_value_ = 0;
  return keys;
}

bool ColumnMeansUtf8(int column) {
  // The probe starts at column 1: one column moved is one glyph for three
  // bytes. Two or three columns moved is a single-byte terminal, and any
  // other answer is not one a UTF-8 terminal gives.
  return column == 2;
}

bool DetectCallerEncoding(Terminal& t) {
  comm::SerialPort& port = t.port;
  CursorReportReader reader;
  port.ComSendText(kEncodingProbe);
  port.ComFlush();
  const int64_t deadline = t.clock.MonotonicMs() + kEncodingAnswerMs;
  bool quiet_wake = false;
  for (;;) {
    while (!reader.Done() && reader.KeyCount() < kMostKeys && port.ComCharsWaiting())
      reader.Feed(port.ComReceive());
    // A caller who floods the line is not waiting for the answer either.
    if (reader.Done() || reader.KeyCount() >= kMostKeys || !port.ComCarrier()) break;
    const int64_t left = deadline - t.clock.MonotonicMs();
    if (left <= 0) break;
    const int ms = static_cast<int>(left);
    if (quiet_wake) {
      t.waiter.Sleep(std::min(ms, kQuietSliceMs));
      quiet_wake = false;
    } else {
      t.waiter.WaitForInput(ms);
      quiet_wake = !port.ComCharsWaiting();
    }
  }
  // What arrived after the answer is still the port's; it is read after the
  // keys handed back, the new way.
  const bool utf8 = ColumnMeansUtf8(reader.Column());
  port.ComSendText(kEncodingProbeErase);
  port.ComSetEncoding(utf8, reader.TakeKeys());
  return utf8;
}

}  // namespace term
