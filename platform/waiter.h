// SPDX-License-Identifier: MIT
// Blocking waits. Idle waiting never spins: the door sleeps in poll() on the
// caller's and the SysOp's input until something arrives or the time is up.
#pragma once

#include <functional>
#include <vector>

namespace platform {

// How a wait for room to write on a descriptor ended.
enum class WriteReadiness { kWritable, kTimedOut, kInterrupted, kHungUp };
// Waits up to timeout_ms until fd takes more bytes; a signal ends the wait
// early (kInterrupted), also one that came before the wait and has not been
// taken yet, and a descriptor that can never take any again is kHungUp.
WriteReadiness WaitWritable(int fd, int timeout_ms);

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns when input may be waiting on any registered source, a signal has
  // arrived, or timeout_ms has passed (0, or less, only checks).
  virtual void WaitForInput(int timeout_ms) = 0;
  // A fixed pause that input does not shorten; a signal ends it early, so
  // that the door acts on the signal at once.
  virtual void Sleep(int ms) = 0;
  // Gives the rest of the processor's time slice to whoever is ready to run,
  // and comes back at once when nobody is; no input is waited for.
  virtual void Yield() = 0;
};

// The real waiter: poll() on registered descriptors. A source that already
// holds decoded input in memory reports it through its pending check, so the
// wait returns at once instead of blocking on an empty descriptor.
class PollWaiter : public Waiter {
 public:
  struct Source {
    std::function<int()> fd;           // -1: nothing to poll right now
    std::function<bool()> pending;     // input already buffered
    std::function<int()> deadline_ms;  // ms until the source needs a call, -1 none
  };
  void AddSource(Source source) { sources_.push_back(std::move(source)); }
  void WaitForInput(int timeout_ms) override;
  void Sleep(int ms) override;
  void Yield() override;

 private:
  std::vector<Source> sources_;
};

}  // namespace platform
