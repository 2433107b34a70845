// SPDX-License-Identifier: MIT
#include "tests/support/signal_numbers.h"

namespace test {

const int kHangupSignal = 1;
const int kBrokenPipeSignal = 1;

}  // namespace test
