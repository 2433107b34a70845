// SPDX-License-Identifier: MIT
#include "term/input.h"

#include <algorithm>
#include <string>

#include "platform/colour.h"
#include "platform/cp437.h"
#include "platform/program.h"
#include "term/chat.h"
#include "term/multitasker.h"
#include "term/output.h"
#include "term/status.h"
#include "term/terminal_state.h"

namespace term {

namespace colour = platform::colour;

using namespace platform::literals;

namespace {

// However quiet the line, a waiting door wakes at least this often, so a
// carrier drop that does not wake the waiter is still seen within a second.
constexpr int kLongestIdleWaitMs = 1000;
// The two silences that tell a lone remote Esc from the start of a sequence.
constexpr int kEscapeSilenceMs = 20;
// Lets the inactivity warning reach the caller before the door closes.
constexpr int kInactivityNoticeMs = 50;
constexpr int kFarewellPauseMs = 400;

std::string Joined(std::string_view a, std::string_view b, std::string_view c) {
  std::string s(a);
  s.append(b).append(c);
  return s;
}

void Log(Terminal& t, std::string_view message) {
  if (t.hooks != nullptr) t.hooks->LogWrite(message);
}

[[noreturn]] void EndDoorRun(Terminal& t) {
  if (t.hooks != nullptr) t.hooks->DoorShutdown();
  platform::EndProgram(0);
}

bool RemoteByteWaiting(Terminal& t) {
  return !t.settings.LocalMode && t.port.ComCharsWaiting();
}

// Milliseconds into the visit, on the monotonic clock.
int64_t VisitMs(Terminal& t) {
  return t.clock.MonotonicMs() - t.status.StartMs;
}

// Milliseconds until the count-down reaches its next whole second.
int MsToNextSecond(Terminal& t) {
  const int64_t into_second = VisitMs(t) % 1000;
  return static_cast<int>(1000 - (into_second < 0 ? into_second + 1000 : into_second));
}

// Milliseconds until the inactivity rule fires; -1 when it cannot.
int MsToInactivity(Terminal& t) {
  if (t.settings.InactivityTimeout == 0) return -1;
  const int64_t left =
      t.in.LastActivityMs + int64_t{t.settings.InactivityTimeout} * 1000 - t.clock.MonotonicMs();
  // The rule wants the clock strictly past the deadline: wake just after it.
  return static_cast<int>(std::clamp<int64_t>(left + 1, 0, kLongestIdleWaitMs));
}

void InactivityCheck(Terminal& t, bool from_key_waiting) {
  if (t.settings.InactivityTimeout == 0) return;
  // On the monotonic clock: midnight and a clock set back or on change
  // nothing.
  const int64_t idle_ms = t.clock.MonotonicMs() - t.in.LastActivityMs;
  if (idle_ms <= int64_t{t.settings.InactivityTimeout} * 1000) return;
  if (t.IsAnsi()) {
    MoveCursor(t, 5, 23);
  } else {
    WriteLine(t, "\r\n");
  }
  WriteClassColoured(
      t, Joined("WARNING!  Brain Inactivity!  Returning To "_cp, t.settings.BbsName, "..."_cp));
  Log(t, "User ejected from DezEvoz due to inactivity."_cp);
  if (from_key_waiting) Delay(t, kInactivityNoticeMs);
  EndDoorRun(t);
}

// Acts on a SysOp hot key; key becomes 0 (dropped) or 3 after a chat.
void DoSysopAction(Terminal& t, uint8_t scan_code, uint8_t& code) {
  t.in.LastKeyExtended = false;
  code = 0;
  switch (scan_code) {
    case platform::scan::kF1:
      ToggleHelpLine(t);
      break;
    case platform::scan::kAltC:
      if (!t.in.InChat) {
        t.in.InChat = true;
        SysopChat(t);
        t.in.InChat = false;
        code = key::kChatDone;
      }
      break;
    case platform::scan::kPgUp:
      t.in.TimeAdjust = static_cast<int16_t>(t.in.TimeAdjust + 5);
      break;
    case platform::scan::kPgDn:
      t.in.TimeAdjust = static_cast<int16_t>(t.in.TimeAdjust - 5);
      break;
    case platform::scan::kAltT:
      ShowReturningMessage(t);
      Log(t, "User ejected from DezEvoz by SysOp."_cp);
      EndDoorRun(t);
  }
}

bool IsHotKey(uint8_t scan_code) {
  switch (scan_code) {
    case platform::scan::kF1:
    case platform::scan::kAltC:
    case platform::scan::kPgUp:
    case platform::scan::kPgDn:
    case platform::scan::kAltT:
      return true;
    default:
      return false;
  }
}

uint8_t ReadLocalKey(Terminal& t) {
  uint8_t code = t.keyboard.ReadKey();
  if (code == 0 && t.keyboard.KeyPressed()) {
    code = t.keyboard.ReadKey();
    t.in.LastKeyExtended = true;
    if (IsHotKey(code)) DoSysopAction(t, code, code);
  }
  return code;
}

uint8_t TranslateScanCode(uint8_t scan_code) {
  switch (scan_code) {
    case platform::scan::kUp:
      return key::kUp;
    case platform::scan::kDown:
      return key::kDown;
    case platform::scan::kRight:
      return key::kRight;
    case platform::scan::kLeft:
      return key::kLeft;
    case platform::scan::kDel:
      return key::kDelete;
    case platform::scan::kHome:
      return key::kHome;
    case platform::scan::kEnd:
      return key::kEnd;
    default:
      return 0;
  }
}

uint8_t TranslateSequenceEnd(uint8_t c) {
  switch (c) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return key::kRight;
    case 'D':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'K':
      return key::kEnd;
    default:
      return 0;
  }
}

bool IsDropped(uint8_t c) {
  return c == 1 || c == 14;
}

// One of the silences after a remote Esc. poll() may wake with nothing to
// read (a telnet negotiation, a signal, the SysOp console's socket), so the
// silence lasts until a key is waiting or the whole time has passed.
void EscapeSilence(Terminal& t, int ms) {
  const int64_t end = t.clock.MonotonicMs() + ms;
  for (;;) {
    const int64_t left = end - t.clock.MonotonicMs();
    if (left <= 0 || RemoteByteWaiting(t) || t.keyboard.KeyPressed()) return;
    IdleWait(t, static_cast<int>(left));
  }
}

}  // namespace

void FlushOutput(Terminal& t) {
  if (!t.settings.LocalMode) t.port.ComFlush();
  t.presenter.Paint(t.console);
}

void IdleWait(Terminal& t, int ms) {
  FlushOutput(t);
  t.waiter.WaitForInput(ms);
  // Every wait notices a caller who hung up, so a pause prompt or a display
  // never animates on for a line that is gone, and a signal, which would
  // otherwise wake each further wait at once until it is taken.
  if (!t.settings.LocalMode && !t.port.ComCarrier()) CarrierLost(t);
  CheckSignals(t);
}

void Delay(Terminal& t, int ms) {
  FlushOutput(t);
  t.waiter.Sleep(ms);
  // A signal cuts the pause short; it is acted on here.
  CheckSignals(t);
}

void CheckSignals(Terminal& t) {
  if (t.signals == nullptr) return;
  switch (platform::MeaningOf(t.signals->Take())) {
    case platform::SignalMeaning::kHangup:
      CarrierLost(t);
    case platform::SignalMeaning::kTerminate:
      Log(t, "Door stopped by the system (SIGTERM).");
      EndDoorRun(t);
    case platform::SignalMeaning::kInterrupt:
      Log(t, "Door stopped by the system (SIGINT).");
      EndDoorRun(t);
    case platform::SignalMeaning::kNone:
      break;
  }
}

uint8_t WaitForKey(Terminal& t) {
  t.in.PollCount = 0;
  t.in.LastKeyRemote = false;
  t.in.LastKeyExtended = false;
  uint8_t result = 0;
  int64_t status_second = -1;
  for (;;) {
    CheckSignals(t);
    InactivityCheck(t, false);
    uint8_t got = 0;
    if (!t.settings.LocalMode && !t.port.ComCarrier()) CarrierLost(t);
    // The SysOp's key goes first; a caller's byte that arrived at the same
    // moment stays in the port for the next pass instead of being lost.
    if (t.keyboard.KeyPressed()) got = ReadLocalKey(t);
    if (got == 0 && RemoteByteWaiting(t)) {
      got = t.port.ComReceive();
      t.in.LastKeyRemote = got != 0;
    }
    result = got;
    ++t.in.PollCount;
    // The status line is drawn when the wait begins and then each second of
    // the count-down; it also ends the visit when the time is up. Without
    // it the time limit holds all the same.
    if (t.settings.StatusLineEnabled) {
      const int64_t second = VisitMs(t) / 1000;
      if (t.in.PollCount == 1 || second != status_second) {
        UpdateStatusLine(t);
        status_second = second;
      }
    } else {
      CheckTimeLimit(t);
    }
    if (result != 0) break;
    // The status line's next second is also when the time can run out.
    int timeout = kLongestIdleWaitMs;
    if (t.settings.StatusLineEnabled) {
      timeout = std::min(timeout, MsToNextSecond(t));
    } else {
      timeout = static_cast<int>(std::min<int64_t>(timeout, MsToTimeLimit(t)));
    }
    const int inactivity = MsToInactivity(t);
    if (inactivity >= 0) timeout = std::min(timeout, inactivity);
    IdleWait(t, timeout);
  }
  t.in.LastActivityMs = t.clock.MonotonicMs();
  return result;
}

bool KeyWaiting(Terminal& t) {
  CheckSignals(t);
  InactivityCheck(t, true);
  if (RemoteByteWaiting(t)) return true;
  return t.keyboard.KeyPressed();
}

uint8_t GetKey(Terminal& t) {
  for (;;) {
    if (t.in.PendingKey != 0) {
      const uint8_t pending = t.in.PendingKey;
      t.in.PendingKey = 0;
      return pending;
    }
    const uint8_t c = WaitForKey(t);
    if (IsDropped(c)) continue;
    if (c == key::kEsc && t.in.LastKeyRemote) {
      // A lone Esc is only known by the silence after it.
      EscapeSilence(t, kEscapeSilenceMs);
      if (!KeyWaiting(t)) EscapeSilence(t, kEscapeSilenceMs);
      if (!KeyWaiting(t)) return key::kEsc;
      uint8_t d = WaitForKey(t);
      if (d != '[') {
        // Ctrl-A and Ctrl-N are never delivered, not even after an Esc.
        if (!IsDropped(d)) t.in.PendingKey = d;
        return key::kEsc;
      }
      d = WaitForKey(t);
      if (d >= '1' && d <= '9' && KeyWaiting(t)) d = WaitForKey(t);
      const uint8_t code = TranslateSequenceEnd(d);
      if (code != 0) return code;
      continue;
    }
    if (t.in.LastKeyExtended && !t.in.LastKeyRemote) {
      const uint8_t code = TranslateScanCode(c);
      if (code != 0) return code;
      continue;
    }
    return c;
  }
}

void ShowReturningMessage(Terminal& t) {
  SetBackground(t, colour::kBlack);
  if (t.IsAnsi()) {
    MoveCursor(t, 5, 23);
  } else {
    WriteLine(t, "\r\n");
  }
  WriteClassColoured(t, Joined("Returning You To "_cp, t.settings.BbsName, "..."_cp));
  ReleaseTimeSlice(t);
  Delay(t, kFarewellPauseMs);
  ReleaseTimeSlice(t);
  t.console.SetWindow(1, t.out.ScreenRows);
  t.console.ClrScr();
}

}  // namespace term
