// SPDX-License-Identifier: MIT
#include <csignal>

#include "tests/support/signal_numbers.h"

namespace test {

const int kHangupSignal = SIGHUP;
const int kBrokenPipeSignal = SIGPIPE;

}  // namespace test
