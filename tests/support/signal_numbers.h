// SPDX-License-Identifier: MIT
// The system's numbers of the signals the door acts on, for tests that
// send them (SIGTERM and SIGINT are the same everywhere).
#pragma once

namespace test {

// The line or the session has gone: SIGHUP; on Windows the number a closed
// console window or a logoff is recorded as.
extern const int kHangupSignal;
// A write to a vanished reader: SIGPIPE; Windows has none, and a hang-up
// stands in for it.
extern const int kBrokenPipeSignal;

}  // namespace test
