// SPDX-License-Identifier: MIT
// The SysOp's own terminal: raw mode, painting the console onto it and
// reading its keys. The door creates these only when it runs on a terminal;
// headless it uses NullPresenter and NullKeyboard instead.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/waiter.h"

namespace platform {

// Puts a terminal into raw mode and back.
class TtySession {
 public:
  explicit TtySession(int fd);
  ~TtySession();
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  static bool IsTerminal(int fd);
  // No echo, no line editing, no signals or flow control from keys (Ctrl-C
  // and Ctrl-S are keys the door reads), 8-bit input. False, and nothing
  // changed, when fd is not a terminal.
  bool EnterRaw();
  // The settings found by EnterRaw; does nothing when they are already back,
  // so both the exit chain and the destructor may call it.
  void Restore();
  bool IsRaw() const { return raw_; }

 private:
  int fd_;
  bool raw_ = false;
  struct Saved;  // the system's own record of the settings
  std::unique_ptr<Saved> saved_;
};

// Paints the console onto a terminal as UTF-8 glyphs, sending only what
// changed since the last paint.
//
// A terminal that stops taking output (stopped with Ctrl-S, or simply never
// read) holds up neither the visit nor a signal: nothing is waited for during
// the visit. What it has not taken yet goes first at the next paint, and
// until it has all gone no new picture is made; the one made then brings the
// terminal straight up to date with the console as it is by then.
class TtyPresenter : public Presenter {
 public:
  explicit TtyPresenter(int fd) : fd_(fd) {}
  // Builds the update and writes what the terminal takes of it at once.
  void Paint(const Console& console) override;
  // The bytes that bring the terminal up to date, taken as sent. Pure apart
  // from the presenter's own record of the terminal.
  std::string Update(const Console& console);
  // The next paint redraws everything (after the terminal was disturbed).
  void ForceFullRepaint() { valid_ = false; }
  // Leaves the terminal usable below the picture: attributes reset, cursor
  // shown. Only once, and only when something was painted. What the terminal
  // has not taken yet is waited for as long as it keeps taking bytes; one
  // that takes none for kFinalStallMs, or a signal, ends the wait and the
  // rest is dropped.
  void Restore();
  // The end of the run: the last picture, waited for like the restore, and
  // then the restore.
  void Finish(const Console& console);
  // Bytes made for the terminal that it has not taken yet.
  size_t Unsent() const { return unsent_.size(); }

  static constexpr int kFinalStallMs = 2000;

 private:
  void MoveTo(std::string& out, int col, int row);
  void SetAttr(std::string& out, uint8_t attr);
  // Writes what the terminal takes now; true once nothing is left.
  bool SendUnsent();
  // Waits, as the end of the run does, until nothing is left; false when the
  // terminal stalled past kFinalStallMs since last_progress, a signal came or
  // it has gone. Every byte taken moves last_progress on.
  bool WaitUntilSent(int64_t& last_progress);
  void LeaveUsable(int64_t& last_progress);

  int fd_;
  std::string unsent_;
  bool valid_ = false;  // the shadow is what the terminal shows
  std::array<Cell, Console::kColumns * Console::kRows> shadow_{};
  uint64_t generation_ = 0;
  unsigned bells_ = 0;
  int term_col_ = 0, term_row_ = 0;  // where the terminal's cursor is; 0 unknown
  int term_attr_ = -1;               // the attribute the terminal writes with; -1 unknown
  bool term_cursor_visible_ = true;
  bool painted_ = false;
};

// Keys from the SysOp's terminal, decoded into PC key codes.
class TtyKeyboard : public Keyboard {
 public:
  TtyKeyboard(int fd, const Clock& clock) : fd_(fd), clock_(clock) {}
  // Reads what the terminal has sent, without blocking, and lets a pending
  // Esc become a key once its time is up.
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  // -1 once the terminal has gone (end of file or an error), so that nothing
  // polls a hung-up descriptor and no phantom keys are read.
  int PollFd() const override;
  // Decoded keys are waiting in memory.
  bool Pending() const { return decoder_.HasKey() || !keys_.empty(); }
  // Milliseconds until a pending Esc needs KeyPressed(), -1 when none.
  int DeadlineMs() const;
  // The keyboard as a source for PollWaiter.
  PollWaiter::Source WaitSource();

 private:
  void Pump();

  int fd_;
  const Clock& clock_;
  KeyDecoder decoder_;
  std::deque<uint8_t> keys_;  // keys that come decoded (a console's key events)
  bool closed_ = false;
};

}  // namespace platform
