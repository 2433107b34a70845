// SPDX-License-Identifier: MIT
// The configuration record from any bytes: a rejection or a config whose
// strings fit their capacities, and encoding it again gives back the bytes
// the door reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "setup/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  setup::DoorConfig config;
  if (!setup::DecodeConfigRecord(bytes, config)) {
    if (size >= setup::kConfigRecordSize && data[0] == 0) std::abort();
    return 0;
  }
  if (config.SysopName.size() > setup::kSysopNameCapacity ||
      config.BbsName.size() > setup::kBbsNameCapacity ||
      config.BulletinBaseName.size() > setup::kPathCapacity ||
      config.LogFileName.size() > setup::kPathCapacity)
    std::abort();
  const std::string again = setup::EncodeConfigRecord(config);
  setup::DoorConfig round;
  if (again.size() != setup::kConfigRecordSize || !setup::DecodeConfigRecord(again, round) ||
      setup::EncodeConfigRecord(round) != again)
    std::abort();
  // The number rule on the same bytes: it must never read past them.
  (void)setup::ParseNumber(bytes);
  return 0;
}
