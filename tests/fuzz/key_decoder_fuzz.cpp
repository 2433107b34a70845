// SPDX-License-Identifier: MIT
// The SysOp keyboard decoder on any bytes at any times: it never stalls (a
// pending Esc always resolves) and extended keys always come in pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::KeyDecoder decoder;
  int64_t now = 0;
  size_t keys = 0;
  for (size_t i = 0; i < size; ++i) {
    // Every fourth byte says how much time passes before the next one.
    if (i % 4 == 3) {
      now += data[i] % 80;
      decoder.Timeout(now);
      continue;
    }
    decoder.Add(data[i], now);
    while (decoder.HasKey()) {
      if (decoder.TakeKey() == 0) {
        if (!decoder.HasKey()) std::abort();  // a scan code always follows
        decoder.TakeKey();
      }
      ++keys;
    }
  }
  now += 1000;
  decoder.Timeout(now);
  if (decoder.Deadline()) std::abort();
  while (decoder.HasKey()) decoder.TakeKey();
  if (keys > size * 2 + 2) std::abort();
  return 0;
}
