// The terminal layer's state, which only term/ includes (and the tests that
// look inside it). The layers above see these types as declared, not
// defined, in term/terminal.h.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "term/interpreter.h"
#include "term/terminal.h"

namespace term {

// With the local screen off the console shows a notice instead of the
// caller's screen. The caller's screen is still drawn here, off screen, so
// that the local cursor the screens steer by stays where the caller's is.
struct Offscreen : platform::Console {};

// What the terminal was last told about the caller and the configuration.
struct SettingsInForce : TermSettings {};

// Output primitives and colour state.
struct OutputState {
  uint8_t CurrentFg = 7;
  uint8_t CurrentBg = 0;
  uint16_t LocalFg = 7;
  uint16_t LocalBg = 0;
  bool LocalAnsi = false;
  uint8_t ScreenRows = 25;
  // Default screen colours, given to the console before a clear while the
  // local screen is off.
  uint8_t default_fg = 15;
  uint8_t default_bg = 1;
};

// Key input and hot keys.
struct InputState {
  uint8_t PendingKey = 0;
  bool LastKeyRemote = false;
  bool LastKeyExtended = false;
  double LastActivityTime = 0;
  int16_t TimeAdjust = 0;
  bool InChat = false;
  int PollCount = 0;
};

// Status line and time limit, and the environment the status line names.
struct StatusState {
  TimeOfDay StartTime;
  uint8_t LastNoticeSecond = 0;
  bool StatusRedraw = true;
  bool HelpShown = false;
  uint8_t MultitaskerKind = 0;
};

struct TerminalState {
  Offscreen offscreen;
  SettingsInForce settings;
  OutputState out;
  LocalInterpreter interp;
  InputState in;
  StatusState status;
};

}  // namespace term
