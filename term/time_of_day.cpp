// SPDX-License-Identifier: MIT
#include "term/time_of_day.h"

#include <cstdint>

namespace term {

platform::DateTime TimeOfDay(const Terminal& t) { return t.clock.Now(); }

void SeedRandomFromTimeOfDay(Terminal& t) {
  const platform::DateTime now = TimeOfDay(t);
  t.random.Seed(static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                                      now.hundredths));
}

}  // namespace term
