// SPDX-License-Identifier: MIT
// The terminal's waits. Each hands the pending output over before it blocks,
// blocks without spinning, and acts on a lost carrier or a signal that came
// meanwhile before it returns. Nothing here reads a key: the key wait and
// everything above it build on these.
#pragma once

#include "term/terminal.h"

namespace term {

// Hands pending output to the caller and paints the local screen; done before
// every wait.
void FlushOutput(Terminal& t);
// Blocks until input may be waiting or ms have passed (output flushed first).
// A lost carrier or a signal that came meanwhile is acted on before it returns.
void IdleWait(Terminal& t, int ms);
// A fixed pause (output flushed first); a signal ends it and is acted on.
void Delay(Terminal& t, int ms);
// Acts on a signal received since the last check: SIGHUP and SIGPIPE are a
// lost carrier, SIGTERM and SIGINT end the visit.
void CheckSignals(Terminal& t);

}  // namespace term
