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
