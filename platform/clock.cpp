// SPDX-License-Identifier: MIT
#include "platform/clock.h"

namespace platform {

double SecondsOfDay(const DateTime& t) {
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

}  // namespace platform
