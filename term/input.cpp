// SPDX-License-Identifier: MIT
#include "term/input.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/control_sequence.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "term/output.h"
#include "term/terminal_state.h"
#include "term/wait.h"

namespace term {

using namespace platform::literals;

namespace {

// However quiet the line, a waiting door wakes at least this often, so a
// carrier drop that does not wake the waiter is still seen within a second.
constexpr int kLongestIdleWaitMs = 1000;
// The two silences that tell a lone remote Esc from the start of a sequence.
constexpr int kEscapeSilenceMs = 20;
// Lets the inactivity warning reach the caller before the door closes.
constexpr int kInactivityNoticeMs = 50;

std::string Joined(std::string_view a, std::string_view b, std::string_view c) {
  std::string s(a);
  s.append(b).append(c);
  return s;
}

// A terminal's answers to questions put to it (by the encoding probe, or by
// a SysOp's display file that asks for the cursor position) come back on
// the caller's line: cursor position reports (ESC [ row ; column R) and
// replies that carry a private marker (ESC [ ? 1 ; 2 c) or end in c. None
// is a key the door knows (a modified F3 may read ESC [ 1 ; 2 R, and is no
// key here either), so they are taken out whole before the key reader looks,
// and the menu never sees the digits of a report that came late.
constexpr size_t kLongestReply = 32;

enum class Reply { kNone, kPartial, kWhole };
struct ReplyScan {
  Reply kind = Reply::kNone;
  size_t length = 0;
};

// A whole sequence that answers a question: a cursor position report, or a
// reply that carries a private marker or ends in c.
bool IsReply(const platform::ControlSequence& sequence) {
  const std::string_view parameters = sequence.Parameters();
  const bool marked = !parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?';
  return sequence.Final() == 'R' || sequence.Final() == 'c' || marked;
}

// Whether bytes begin with a terminal's reply, a part of one, or neither.
ReplyScan ScanReply(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != key::kEsc) return {};
  if (bytes.size() < 2) return {Reply::kPartial, 0};
  if (bytes[1] != '[') return {};
  platform::ControlSequence sequence('[');
  for (size_t i = 2; i < bytes.size() && i < kLongestReply; ++i) {
    switch (sequence.Add(static_cast<uint8_t>(bytes[i]))) {
      case platform::ControlSequence::Step::kGoesOn:
        continue;
      case platform::ControlSequence::Step::kBrokenOff:
        return {};
      case platform::ControlSequence::Step::kEnded:
        if (IsReply(sequence)) return {Reply::kWhole, i + 1};
        return {};
    }
  }
  if (bytes.size() >= kLongestReply) return {};
  return {Reply::kPartial, 0};
}

// Takes the caller's next byte into the look-ahead and, while it begins a
// reply, as much more as has arrived; whole replies are dropped. A reply
// cut off in the middle stays: the key reader drops it as a sequence.
void TakeOutReplies(Terminal& t) {
  std::string& ahead = t.in.RemoteAhead;
  comm::SerialPort& port = t.port;
  for (;;) {
    if (ahead.empty()) {
      if (!port.ComCharsWaiting()) return;
      ahead.push_back(static_cast<char>(port.ComReceive()));
    }
    ReplyScan scan = ScanReply(ahead);
    while (scan.kind == Reply::kPartial && port.ComCharsWaiting()) {
      ahead.push_back(static_cast<char>(port.ComReceive()));
      scan = ScanReply(ahead);
    }
    if (scan.kind != Reply::kWhole) return;
    ahead.erase(0, scan.length);
  }
}

bool RemoteByteWaiting(Terminal& t) {
  if (t.settings.LocalMode) return false;
  TakeOutReplies(t);
  return !t.in.RemoteAhead.empty();
}

// Only after RemoteByteWaiting() said true.
uint8_t ReceiveRemote(Terminal& t) {
  std::string& ahead = t.in.RemoteAhead;
  if (ahead.empty()) return t.port.ComReceive();
  const auto byte = static_cast<uint8_t>(ahead.front());
  ahead.erase(0, 1);
  return byte;
}

// Milliseconds until the inactivity rule fires; -1 when it cannot.
int MsToInactivity(Terminal& t) {
  if (t.settings.InactivityTimeout == 0) return -1;
  const int64_t left =
      t.in.LastActivityMs + int64_t{t.settings.InactivityTimeout} * 1000 - t.clock.MonotonicMs();
  // The rule wants the clock strictly past the deadline: wake just after it.
  return static_cast<int>(std::clamp<int64_t>(left + 1, 0, kLongestIdleWaitMs));
}

// How long the key wait may block: until the watch's next pass, the
// inactivity rule, or the longest idle wait, whichever comes first.
int MsToNextPass(Terminal& t) {
  int64_t ms = kLongestIdleWaitMs;
  if (t.in.Watch != nullptr) ms = std::min(ms, t.in.Watch->ms_to_next_pass(t));
  const int inactivity = MsToInactivity(t);
  if (inactivity >= 0) ms = std::min<int64_t>(ms, inactivity);
  return static_cast<int>(ms);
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
  LogWrite(t, "User ejected from DezEvoz due to inactivity."_cp);
  if (from_key_waiting) Delay(t, kInactivityNoticeMs);
  EndVisit(t);
}

// A hot key's action in place of the key; the key is no longer an
// extended key the reader would translate.
uint8_t RunHotKey(Terminal& t, HotKeyAction action) {
  t.in.LastKeyExtended = false;
  return action(t);
}

uint8_t ReadLocalKey(Terminal& t) {
  uint8_t code = t.keyboard.ReadKey();
  if (code == 0 && t.keyboard.KeyPressed()) {
    code = t.keyboard.ReadKey();
    t.in.LastKeyExtended = true;
    if (const HotKeyAction action = t.in.HotKeys[code]; action != nullptr)
      code = RunHotKey(t, action);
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

// The key a whole sequence from the caller stands for: a cursor key's
// letter, alone or after one digit (ESC [ A, ESC [ 2 A), and ESC [ K for
// End; 0 for any other sequence.
uint8_t CallerSequenceKey(const platform::ControlSequence& sequence) {
  const std::string_view parameters = sequence.Parameters();
  const bool one_digit = sequence.Length() == 1 && parameters[0] >= '1' && parameters[0] <= '9';
  if (sequence.Length() != 0 && !one_digit) return 0;
  if (sequence.Final() == 'K') return key::kEnd;
  return TranslateScanCode(platform::scan::CursorLetter(sequence.Final()));
}

bool IsDropped(uint8_t c) {
  return c == 1 || c == 14;
}

// After a remote Esc, or a byte of a sequence: whether another byte comes
// before the silence that says the Esc was alone (or the sequence is over).
bool FollowedWithinSilence(Terminal& t) {
  AwaitInput(t, kEscapeSilenceMs);
  if (!KeyWaiting(t)) AwaitInput(t, kEscapeSilenceMs);
  return KeyWaiting(t);
}

// The rest of a remote sequence, ESC [ being read: the key code of a cursor
// key (no parameter or one digit before its letter: ESC [ A, ESC [ 2 A), or 0
// when the sequence is dropped. Every byte of a dropped sequence goes, up to
// its final byte, so that a report or a function key leaves nothing behind.
// A byte that no sequence holds, or a key of the SysOp's, ends the sequence
// and is left in next (else -1), to be delivered as itself.
uint8_t ReadSequence(Terminal& t, int& next) {
  platform::ControlSequence sequence('[');
  for (;;) {
    // The byte after ESC [ is waited for as long as it takes; later ones
    // only for the silence, so a cut-off sequence does not eat later keys.
    if (sequence.Length() > 0 && !FollowedWithinSilence(t)) return 0;
    const uint8_t d = WaitForKey(t);
    if (!t.in.LastKeyRemote) {
      next = d;
      return 0;
    }
    switch (sequence.Add(d)) {
      case platform::ControlSequence::Step::kGoesOn:
        continue;
      case platform::ControlSequence::Step::kBrokenOff:
        next = d;
        return 0;
      case platform::ControlSequence::Step::kEnded:
        return CallerSequenceKey(sequence);
    }
  }
}

}  // namespace

uint8_t WaitForKey(Terminal& t) {
  t.in.PollCount = 0;
  t.in.LastKeyRemote = false;
  t.in.LastKeyExtended = false;
  uint8_t result = 0;
  int64_t watch_mark = -1;
  for (;;) {
    CheckSignals(t);
    InactivityCheck(t, false);
    uint8_t got = 0;
    if (!t.settings.LocalMode && !t.port.ComCarrier()) CarrierLost(t);
    // The SysOp's key goes first; a caller's byte that arrived at the same
    // moment stays in the port for the next pass instead of being lost.
    if (t.keyboard.KeyPressed()) got = ReadLocalKey(t);
    if (got == 0 && RemoteByteWaiting(t)) {
      got = ReceiveRemote(t);
      t.in.LastKeyRemote = got != 0;
    }
    result = got;
    ++t.in.PollCount;
    // The watch (the status line and the time limit) sees the first pass
    // too, also when a key was waiting already.
    if (t.in.Watch != nullptr) t.in.Watch->pass(t, t.in.PollCount == 1, watch_mark);
    if (result != 0) break;
    IdleWait(t, MsToNextPass(t));
  }
  t.in.LastActivityMs = t.clock.MonotonicMs();
  return result;
}

bool InputWaiting(Terminal& t) {
  return RemoteByteWaiting(t) || t.keyboard.KeyPressed();
}

void AwaitInput(Terminal& t, int ms) {
  const int64_t end = t.clock.MonotonicMs() + ms;
  for (;;) {
    const int64_t left = end - t.clock.MonotonicMs();
    if (left <= 0 || InputWaiting(t)) return;
    IdleWait(t, static_cast<int>(left));
  }
}

void RegisterHotKey(Terminal& t, uint8_t scan_code, HotKeyAction action) {
  t.in.HotKeys[scan_code] = action;
}

void RegisterWaitWatch(Terminal& t, const WaitWatch& watch) {
  t.in.Watch = &watch;
}

bool KeyWaiting(Terminal& t) {
  CheckSignals(t);
  InactivityCheck(t, true);
  return InputWaiting(t);
}

uint8_t GetKey(Terminal& t) {
  // A byte that ended a sequence without belonging to it; -1 when none.
  int next = -1;
  for (;;) {
    if (t.in.PendingKey != 0) {
      const uint8_t pending = t.in.PendingKey;
      t.in.PendingKey = 0;
      return pending;
    }
    const uint8_t c = next >= 0 ? static_cast<uint8_t>(next) : WaitForKey(t);
    next = -1;
    if (IsDropped(c)) continue;
    if (c == key::kEsc && t.in.LastKeyRemote) {
      // A lone Esc is only known by the silence after it.
      if (!FollowedWithinSilence(t)) return key::kEsc;
      const uint8_t d = WaitForKey(t);
      if (d != '[') {
        // Ctrl-A and Ctrl-N are never delivered, not even after an Esc.
        if (!IsDropped(d)) t.in.PendingKey = d;
        return key::kEsc;
      }
      const uint8_t code = ReadSequence(t, next);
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

}  // namespace term
