// SPDX-License-Identifier: MIT
// The pseudo-random generator the door seeds from the clock: a 32-bit linear
// congruential generator, deterministic for a given seed so tests can fix it.
#pragma once

#include <cstdint>

namespace platform {

class Random {
 public:
  void Seed(uint32_t seed) { seed_ = seed; }
  // A number from 0 to n - 1 (0 when n is 0).
  uint32_t Next(uint32_t n) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(seed_) * n) >> 32);
  }
  uint32_t seed() const { return seed_; }

 private:
  uint32_t seed_ = 0;
};

}  // namespace platform
