// SPDX-License-Identifier: MIT
#include "term/visit.h"

#include "platform/colour.h"
#include "term/chat.h"
#include "term/multitasker.h"
#include "term/output.h"
#include "term/status.h"
#include "term/terminal_state.h"

namespace term {

namespace colour = platform::colour;

namespace {

// The whole local screen cleared, then the window kept off the status row.
void ClearLocalScreen(Terminal& t) {
  t.out.ScreenRows = 25;
  t.console.SetWindow(1, t.out.ScreenRows);
  t.console.ClrScr();
  t.console.SetWindow(1, t.out.ScreenRows - 1);
}

}  // namespace

void ResetTerminal(Terminal& t) {
  t.interp.ResetInterpreter();
  t.out.LocalAnsi = false;
  t.status.HelpShown = false;
  t.in.InChat = false;
  t.console.SetTextAttr(colour::Attribute(colour::kLightGrey, colour::kBlack));
  ClearLocalScreen(t);
  t.out.DefaultFg = colour::kWhite;
  t.out.DefaultBg = colour::kBlue;
  t.in.PendingKey = 0;
  t.in.RemoteAhead.clear();
  t.status.StatusRedraw = true;
  ConnectSysopControls(t);
}

void ConnectSysopControls(Terminal& t) {
  RegisterChatKey(t);
  RegisterStatusKeys(t);
}

void StartVisitScreen(Terminal& t, bool local_screen_off) {
  ClearLocalScreen(t);
  t.settings.LocalScreenOff = local_screen_off;
  SetLocalForeground(t, colour::kLightGrey);
  SetLocalBackground(t, colour::kBlack);
  t.status.StartMs = t.clock.MonotonicMs();
}

void BeginVisit(Terminal& t, const TermSettings& settings, bool network_dos) {
  UpdateSettings(t, settings);
  t.out.CurrentFg = colour::kLightGrey;
  t.out.CurrentBg = colour::kBlack;
  t.out.LocalFg = colour::kLightGrey;
  if (t.settings.Emulation == 3) {
    SetForeground(t, colour::kWhite);
    SetBackground(t, colour::kBlue);
  }
  t.in.TimeAdjust = 0;
  if (!network_dos && t.status.MultitaskerKind == Dos5Network) t.status.MultitaskerKind = Dos5;
  ShowMultitasker(t);
  t.in.LastActivityMs = t.clock.MonotonicMs();
}

void UpdateSettings(Terminal& t, const TermSettings& settings) {
  static_cast<TermSettings&>(t.settings) = settings;
}

void SetLocalMode(Terminal& t, bool local) {
  t.settings.LocalMode = local;
}

void SetLocalAnsi(Terminal& t, bool on) {
  t.out.LocalAnsi = on;
}

void SetMultitasker(Terminal& t, uint8_t kind) {
  t.status.MultitaskerKind = kind;
}

const TermSettings& Settings(const Terminal& t) {
  return t.settings;
}

int ScreenRows(const Terminal& t) {
  return t.out.ScreenRows;
}

}  // namespace term
