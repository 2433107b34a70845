// SPDX-License-Identifier: MIT
#include "platform/control_sequence.h"

namespace platform {

namespace {

bool IsParameterOrIntermediate(uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}

}  // namespace

bool IsFinalByte(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

ControlSequence::Step ControlSequence::Add(uint8_t byte) {
  if (IsParameterOrIntermediate(byte)) {
    if (++length_ <= kLongestKept) parameters_.push_back(static_cast<char>(byte));
    return Step::kGoesOn;
  }
  if (!IsFinalByte(byte)) return Step::kBrokenOff;
  final_ = byte;
  return Step::kEnded;
}

int ControlSequence::FirstNumber() const {
  int n = -1;
  for (char c : parameters_) {
    if (c < '0' || c > '9') break;
    n = (n < 0 ? 0 : n) * 10 + (c - '0');
    if (n > 9999) return -1;
  }
  return n;
}

}  // namespace platform
