// SPDX-License-Identifier: MIT
// The terminal layer's state, which only term/ includes (and the tests that
// look inside it). The layers above see these types as declared, not
// defined, in term/terminal.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/colour.h"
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
  uint8_t CurrentFg = platform::colour::kLightGrey;
  uint8_t CurrentBg = platform::colour::kBlack;
  uint16_t LocalFg = platform::colour::kLightGrey;
  uint16_t LocalBg = platform::colour::kBlack;
  bool LocalAnsi = false;
  uint8_t ScreenRows = 25;
  // Default screen colours, given to the console before a clear while the
  // local screen is off.
  uint8_t DefaultFg = platform::colour::kWhite;
  uint8_t DefaultBg = platform::colour::kBlue;
};

struct WaitWatch;  // term/input.h

// Key input and hot keys.
struct InputState {
  uint8_t PendingKey = 0;
  bool LastKeyRemote = false;
  bool LastKeyExtended = false;
  // When the last key was obtained, on the monotonic clock (ms).
  int64_t LastActivityMs = 0;
  int16_t TimeAdjust = 0;
  bool InChat = false;
  int PollCount = 0;
  // The caller's bytes taken from the port to look for a terminal's reply
  // in, and not yet read as keys.
  std::string RemoteAhead;
  // What chat and the status line put into the key wait (term/input.h):
  // the SysOp's hot keys by scan code, and the watch kept on every pass.
  std::array<uint8_t (*)(Terminal&), 256> HotKeys{};
  const WaitWatch* Watch = nullptr;
  // What draws back the screen a chat drew over (term/chat.h).
  void (*ChatEnded)(Terminal&) = nullptr;
};

// Status line and time limit, and the environment the status line names.
struct StatusState {
  // When the visit began, on the monotonic clock (ms).
  int64_t StartMs = 0;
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
