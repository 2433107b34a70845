// SPDX-License-Identifier: MIT
#include "term/status.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "dezevoz_version.h"
#include "platform/colour.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "term/cursor.h"
#include "term/input.h"
#include "term/multitasker.h"
#include "term/output.h"
#include "term/terminal_state.h"
#include "term/wait.h"

namespace term {

namespace colour = platform::colour;

using namespace platform::literals;

namespace {

// Lets the time-limit notice reach the caller before the door closes.
constexpr int kTimeLimitNoticeMs = 50;
constexpr int kFarewellPauseMs = 400;
// Minutes a PgUp adds and a PgDn takes away.
constexpr int kTimeStep = 5;

// Writes text on the local console in a colour (the caller never sees row 25).
void Piece(Terminal& t, std::string_view text, int colour) {
  SetLocalForeground(t, colour);
  t.console.Write(text);
}

// Five characters in each case, so the pieces after it keep their columns: 2400 gets a leading
// blank and 115200 is cut to 11520.
std::string SpeedField(const Terminal& t) {
  if (t.settings.BaudRate == 0) return "Local";
  std::string speed = std::to_string(t.settings.BaudRate);
  if (speed.size() > 5) return speed.substr(0, 5);
  return std::string(5 - speed.size(), ' ') + speed;
}

// What the status drawing leaves exactly as it found it.
struct SavedLocal {
  int col, row;
  uint16_t fg, bg;
};

SavedLocal EnterStatusRow(Terminal& t) {
  SavedLocal saved{t.console.WhereX(), t.console.WhereY(), t.out.LocalFg, t.out.LocalBg};
  HideCursor(t);
  t.console.SetWindow(1, t.out.ScreenRows);
  SetLocalBackground(t, colour::kBlue);
  return saved;
}

void LeaveStatusRow(Terminal& t, const SavedLocal& saved) {
  SetLocalForeground(t, saved.fg);
  SetLocalBackground(t, saved.bg);
  t.console.SetWindow(1, t.out.ScreenRows - 1);
  t.console.GotoXY(saved.col, saved.row);
}

}  // namespace

Elapsed ElapsedTime(int64_t now_ms, int64_t start_ms) {
  const int64_t ms = now_ms > start_ms ? now_ms - start_ms : 0;
  const auto seconds = static_cast<int>(std::min<int64_t>(ms / 1000, INT32_MAX));
  return Elapsed{seconds / 3600, seconds / 60 % 60, seconds % 60};
}

int16_t MinutesLeft(Terminal& t) {
  const Elapsed e = ElapsedTime(t.clock.MonotonicMs(), t.status.StartMs);
  return static_cast<int16_t>(t.settings.TimeLeft - (e.hours * 60 + e.minutes) + t.in.TimeAdjust);
}

int64_t MsToTimeLimit(Terminal& t) {
  // Elapsed seconds do not count against the minutes left, so the time is
  // up exactly when the whole minutes allowed have gone by.
  const int64_t allowed_ms = (int64_t{t.settings.TimeLeft} + t.in.TimeAdjust) * 60'000;
  return std::max<int64_t>(0, t.status.StartMs + allowed_ms - t.clock.MonotonicMs());
}

namespace {

// The status row's left part: the caller, the door, the speed and the hint.
void DrawStatusLeft(Terminal& t) {
  platform::Console& console = t.console;
  console.GotoXY(1, t.out.ScreenRows);
  Piece(t, " " + t.settings.UserName, 15);
  while (console.WhereX() < 28) console.Write(' ');
  Piece(t, "│ "_cp, 9);
  Piece(t, "Qel Note To Next User v" + std::string(DoorVersion) + " ", 14);
  Piece(t, "│"_cp, 9);
  Piece(t, SpeedField(t), 13);
  Piece(t, "│"_cp, 9);
  Piece(t, "F1", 10);
  Piece(t, "∙"_cp, 2);
  Piece(t, "Help", 10);
  Piece(t, "│  "_cp, 9);
}

// The time is up: the notice, the log, and the visit ends.
[[noreturn]] void EndOnTimeLimit(Terminal& t) {
  ShowCursor(t);
  if (t.IsAnsi()) {
    MoveCursor(t, 2, 24);
  } else {
    WriteLine(t, "\r\n");
  }
  SetColours(t, colour::kYellow, colour::kBlack);
  ClearToEndOfLine(t);
  WriteText(t, "***  Time limit exceeded!  ***");
  LogWrite(t, "Time limit exceeded.");
  Delay(t, kTimeLimitNoticeMs);
  EndVisit(t);
}

// The count-down at the row's right end, after e of the visit; returns its
// seconds.
int DrawCountDown(Terminal& t, const Elapsed& e) {
  platform::Console& console = t.console;
  const int total =
      (t.settings.TimeLeft + t.in.TimeAdjust) * 60 - (e.hours * 3600 + e.minutes * 60 + e.seconds);
  const int minutes = total / 60;
  const int seconds = total % 60;
  const std::string minute_text = std::to_string(minutes);
  console.GotoXY(77 - static_cast<int>(minute_text.size()), t.out.ScreenRows);
  // A longer earlier count may have left a digit just left of the number.
  if (minutes < 1000) console.Write("\b ");
  Piece(t, minute_text, 11);
  Piece(t, ":", 3);
  Piece(t, (seconds < 10 ? "0" : "") + std::to_string(seconds), 11);
  console.ClrEol();
  return seconds;
}

}  // namespace

void CheckTimeLimit(Terminal& t) {
  if (MinutesLeft(t) < 1) EndOnTimeLimit(t);
}

void UpdateStatusLine(Terminal& t) {
  const SavedLocal saved = EnterStatusRow(t);
  if (t.status.StatusRedraw) {
    DrawStatusLeft(t);
    t.status.StatusRedraw = false;
  }

  const Elapsed e = ElapsedTime(t.clock.MonotonicMs(), t.status.StartMs);
  if (MinutesLeft(t) < 1) {
    // The notice goes on the caller's screen, in the colours the caller is
    // sent, not in the status row's.
    LeaveStatusRow(t, saved);
    EndOnTimeLimit(t);
  }
  const int seconds = DrawCountDown(t, e);

  LeaveStatusRow(t, saved);
  if (!t.settings.LocalScreenOff) ShowCursor(t);

  if (t.settings.LocalScreenOff && seconds % 6 == 0 && seconds != t.status.LastNoticeSecond) {
    t.status.LastNoticeSecond = static_cast<uint8_t>(seconds);
    ShowScreenOffNotice(t);
  }
  if (!t.IsAnsi()) SetLocalForeground(t, colour::kLightGrey);
}

void ToggleHelpLine(Terminal& t) {
  if (t.settings.StatusLineEnabled) {
    const SavedLocal saved = EnterStatusRow(t);
    t.console.GotoXY(1, t.out.ScreenRows);
    struct HelpPiece {
      std::string_view text;
      int colour;
    };
    static constexpr HelpPiece kPieces[] = {
        {"  F1 ", 15}, {"Toggle ", 7}, {"│ "_cp, 9}, {"Alt", 15},   {"∙"_cp, 9},      {"C ", 15},
        {"Chat ", 7},  {"│ "_cp, 9},   {"Alt", 15},  {"∙"_cp, 9},   {"T ", 15},       {"Twit ", 7},
        {"│ "_cp, 9},  {"PgUp", 15},   {"/", 9},     {"PgDn ", 15}, {"±5 Min"_cp, 7},
    };
    for (const HelpPiece& p : kPieces) Piece(t, p.text, p.colour);
    LeaveStatusRow(t, saved);
  }
  if (!t.settings.LocalScreenOff) ShowCursor(t);
  if (!t.status.HelpShown) {
    t.status.HelpShown = true;
  } else {
    t.status.HelpShown = false;
    // Nothing is put back here; the flag makes the next UpdateStatusLine repaint the fixed pieces
    // over the help text.
    t.status.StatusRedraw = true;
  }
}

void ShowReturningMessage(Terminal& t) {
  SetBackground(t, colour::kBlack);
  if (t.IsAnsi()) {
    MoveCursor(t, 5, 23);
  } else {
    WriteLine(t, "\r\n");
  }
  const std::string_view returning = "Returning You To "_cp;
  std::string farewell(returning);
  farewell.append(t.settings.BbsName).append("..."_cp);
  WriteClassColoured(t, farewell);
  ReleaseTimeSlice(t);
  Delay(t, kFarewellPauseMs);
  ReleaseTimeSlice(t);
  t.console.SetWindow(1, t.out.ScreenRows);
  t.console.ClrScr();
}

namespace {

// Milliseconds into the visit, on the monotonic clock.
int64_t VisitMs(Terminal& t) {
  return t.clock.MonotonicMs() - t.status.StartMs;
}

// Milliseconds until the count-down reaches its next whole second.
int64_t MsToNextSecond(Terminal& t) {
  const int64_t into_second = VisitMs(t) % 1000;
  return 1000 - (into_second < 0 ? into_second + 1000 : into_second);
}

// The status line is drawn when a key wait begins and then each second of
// the count-down (drawn_second is the wait's last); it also ends the visit
// when the time is up. Without it the time limit holds all the same.
void KeepStatusLine(Terminal& t, bool first, int64_t& drawn_second) {
  if (!t.settings.StatusLineEnabled) {
    CheckTimeLimit(t);
    return;
  }
  const int64_t second = VisitMs(t) / 1000;
  if (first || second != drawn_second) {
    UpdateStatusLine(t);
    drawn_second = second;
  }
}

// The status line's next second is also when the time can run out.
int64_t MsToNextStatusPass(Terminal& t) {
  return t.settings.StatusLineEnabled ? MsToNextSecond(t) : MsToTimeLimit(t);
}

constexpr WaitWatch kStatusWatch{&KeepStatusLine, &MsToNextStatusPass};

uint8_t HelpKey(Terminal& t) {
  ToggleHelpLine(t);
  return 0;
}

uint8_t MoreTimeKey(Terminal& t) {
  t.in.TimeAdjust = static_cast<int16_t>(t.in.TimeAdjust + kTimeStep);
  return 0;
}

uint8_t LessTimeKey(Terminal& t) {
  t.in.TimeAdjust = static_cast<int16_t>(t.in.TimeAdjust - kTimeStep);
  return 0;
}

uint8_t EjectKey(Terminal& t) {
  ShowReturningMessage(t);
  LogWrite(t, "User ejected from DezEvoz by SysOp."_cp);
  EndVisit(t);
}

}  // namespace

void RegisterStatusKeys(Terminal& t) {
  namespace scan = platform::scan;
  RegisterHotKey(t, scan::kF1, &HelpKey);
  RegisterHotKey(t, scan::kPgUp, &MoreTimeKey);
  RegisterHotKey(t, scan::kPgDn, &LessTimeKey);
  RegisterHotKey(t, scan::kAltT, &EjectKey);
  RegisterWaitWatch(t, kStatusWatch);
}

}  // namespace term
