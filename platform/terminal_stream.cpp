// SPDX-License-Identifier: MIT
#include "platform/terminal_stream.h"

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
// Either ends whatever sequence is under way, on any VT-style terminal.
constexpr uint8_t kCancel = 0x18;
constexpr uint8_t kSubstitute = 0x1A;

bool Within(uint8_t b, uint8_t low, uint8_t high) {
  return b >= low && b <= high;
}

}  // namespace

size_t TerminalStream::PlaceAfterClear(std::string_view piece) {
  size_t place = kNone;
  bool cleared = false;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (Take(static_cast<uint8_t>(piece[i]))) cleared = true;
    if (cleared && Between()) place = i + 1;
  }
  return place;
}

bool TerminalStream::Take(uint8_t b) {
  if (b == kCancel || b == kSubstitute) {
    state_ = State::kText;
    utf8_left_ = 0;
    return false;
  }
  if (b == kEsc) {
    // Inside a string it may be the start of the string's end (ESC \).
    state_ = state_ == State::kString ? State::kStringEscape : State::kEscape;
    utf8_left_ = 0;
    return false;
  }
  switch (state_) {
    case State::kText:
      TakeInText(b);
      return false;
    case State::kEscape:
      TakeInEscape(b);
      return false;
    case State::kCsi:
      return TakeInCsi(b);
    case State::kString:
      if (b == kBel) state_ = State::kText;
      return false;
    case State::kStringEscape:
      if (b == '\\') {
        state_ = State::kText;
        return false;
      }
      // Not the string's end: the string is over and a new sequence begun.
      state_ = State::kEscape;
      return Take(b);
  }
  return false;
}

void TerminalStream::TakeInEscape(uint8_t b) {
  if (b == '[') {
    state_ = State::kCsi;
    csi_is_two_ = false;
    csi_length_ = 0;
  } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
    state_ = State::kString;  // OSC, DCS, SOS, PM, APC
  } else if (Within(b, 0x30, 0x7E)) {
    state_ = State::kText;  // a short sequence's final byte
  } else if (b >= 0x80) {
    state_ = State::kText;  // no sequence at all
    TakeInText(b);
  }
  // Intermediates and controls leave the sequence going.
}

bool TerminalStream::TakeInCsi(uint8_t b) {
  if (Within(b, 0x30, 0x3F)) {
    csi_is_two_ = csi_length_ == 0 && b == '2';
    ++csi_length_;
  } else if (Within(b, 0x20, 0x2F)) {
    csi_is_two_ = false;
    ++csi_length_;
  } else if (Within(b, 0x40, 0x7E)) {
    state_ = State::kText;
    return b == 'J' && csi_is_two_;
  }
  // Controls are carried out without ending the sequence.
  return false;
}

void TerminalStream::TakeInText(uint8_t b) {
  if (utf8_left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      --utf8_left_;
      return;
    }
    utf8_left_ = 0;  // the character was cut short; this byte stands alone
  }
  if (b >= 0xC0) utf8_left_ = Utf8LeadOf(b).extra;
}

}  // namespace platform
