// SPDX-License-Identifier: MIT
// Signals that end a visit (SIGTERM, SIGINT, SIGHUP, SIGPIPE). The handler only
// records the signal and wakes the waiter; the door acts on it from its main
// flow, where it is safe to log and shut down.
#pragma once

namespace platform {

// What a signal taken means for the visit.
enum class SignalMeaning {
  kNone,
  kHangup,     // the line or the session has gone (SIGHUP, SIGPIPE; console closed, logoff)
  kTerminate,  // the system asks the door to stop (SIGTERM; shutdown)
  kInterrupt,  // Ctrl-C where it ends the visit (SIGINT)
};
SignalMeaning MeaningOf(int sig);

// A signal has arrived and nobody has taken it yet. The waits below the
// door's own (room on a full terminal or line, a line draining) end at once
// on it, so that the door can act on the signal wherever it was.
bool SignalWaiting();
// What such a wait polls for reading besides its own descriptor: readable
// while a signal waits; -1 before Install, and where signals are no
// descriptor.
int SignalWakeFd();

class SignalWatch {
 public:
  // Installs the handlers and a self-pipe. Only one instance per process.
  void Install();
  // The read end of the self-pipe (readable once a signal arrived), -1 before
  // Install.
  int PollFd() const;
  // The first signal received and not yet taken, or 0. Drains the pipe.
  int Take();
  // Pretend a signal arrived (tests).
  static void Raise(int sig);
  // Whether SIGINT should end the visit (not while the SysOp's terminal is in
  // raw mode, where Ctrl-C is just a key).
  static void SetInterruptEnds(bool ends);
};

}  // namespace platform
