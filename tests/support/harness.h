// SPDX-License-Identifier: MIT
// Whole doors built from fakes, for tests.
#pragma once

#include <string>

#include "app/door.h"
#include "tests/support/session_harness.h"

namespace test {

// A whole door over fakes in a temporary door directory, with the real
// set-up layer (log, shutdown) and application state.
struct DoorHarness : SessionHarness {
  using SessionHarness::SessionHarness;
  app::Door door{session};
};

}  // namespace test
