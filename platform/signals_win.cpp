// SPDX-License-Identifier: MIT
#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/signals.h"
#include "platform/system_win.h"

namespace platform {

namespace {

// The console's control events (Ctrl-C, Ctrl-Break, the window closed, the
// user logging off, the system shutting down) arrive on a thread of their
// own with no context, so what they record lives at file scope, in these
// few atomics touched only here.
constexpr int kHangup = 1;  // the number a hang-up has on Linux
std::atomic<int> first_signal{0};
std::atomic<HANDLE> wake{nullptr};      // set while a signal waits to be taken
std::atomic<HANDLE> finished{nullptr};  // set once the program is ending
std::atomic<bool> interrupt_ends{true};

void Record(int sig) {
  int expected = 0;
  first_signal.compare_exchange_strong(expected, sig);
  if (HANDLE ev = wake.load()) SetEvent(ev);
}

BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // Where Ctrl-C is a key the visit goes on; nothing else should end it.
      if (interrupt_ends.load()) Record(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
      Record(kHangup);
      break;
    case CTRL_SHUTDOWN_EVENT:
      Record(SIGTERM);
      break;
    default:
      return FALSE;
  }
  // Windows ends the process as soon as this returns: the door's own flow
  // gets the few seconds Windows allows to log the end and remove its flag.
  if (HANDLE done = finished.load()) WaitForSingleObject(done, 4500);
  return TRUE;
}

void MarkFinished() {
  if (HANDLE done = finished.load()) SetEvent(done);
}

// A door started in a process group of its own (as BBSes start doors)
// inherits Ctrl-C turned off, as a program started in the background on
// Linux inherits SIGINT ignored; the door decides for itself.
void TakeInterrupts(bool ends) {
  SetConsoleCtrlHandler(nullptr, ends ? FALSE : TRUE);
}

}  // namespace

HANDLE win::SignalEvent() {
  return wake.load();
}

bool SignalWaiting() {
  return first_signal.load() != 0;
}

int SignalWakeFd() {
  return -1;
}

SignalMeaning MeaningOf(int sig) {
  switch (sig) {
    case kHangup:
      return SignalMeaning::kHangup;
    case SIGTERM:
      return SignalMeaning::kTerminate;
    case SIGINT:
      return SignalMeaning::kInterrupt;
    default:
      return SignalMeaning::kNone;
  }
}

void SignalWatch::Install() {
  if (wake.load() == nullptr) {
    wake.store(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    finished.store(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atexit(MarkFinished);
  }
  SetConsoleCtrlHandler(OnControl, TRUE);
  TakeInterrupts(interrupt_ends.load());
}

int SignalWatch::PollFd() const {
  HANDLE ev = wake.load();
  return ev == nullptr ? -1 : win::FromHandle(ev);
}

int SignalWatch::Take() {
  const int sig = first_signal.exchange(0);
  if (sig == 0) return 0;
  HANDLE ev = wake.load();
  if (ev != nullptr) {
    ResetEvent(ev);
    // One that came meanwhile still wakes the next wait.
    if (first_signal.load() != 0) SetEvent(ev);
  }
  return sig;
}

void SignalWatch::Raise(int sig) {
  Record(sig);
}

void SignalWatch::SetInterruptEnds(bool ends) {
  interrupt_ends.store(ends);
  if (wake.load() != nullptr) TakeInterrupts(ends);
}

}  // namespace platform
