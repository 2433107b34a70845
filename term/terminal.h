// The terminal layer's context: the platform services it drives and the state
// of each of its parts, one instance per program, passed by reference.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/port.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/random.h"
#include "platform/signals.h"
#include "platform/waiter.h"
#include "term/interpreter.h"

namespace term {

// What this layer is told about the caller and the configuration; the set-up
// layer hands it over once start-up has read them (BeginVisit, UpdateSettings).
struct TermSettings {
  uint8_t Emulation = 3;  // <= 2 ASCII, >= 3 ANSI
  bool LocalMode = true;
  bool LocalScreenOff = false;
  // Colours for upper, lower, digit, punctuation, other.
  std::array<uint8_t, 5> ClassColours = {15, 7, 14, 9, 11};
  uint16_t InactivityTimeout = 0;  // seconds, 0 = never
  bool StatusLineEnabled = true;
  std::string BbsName;
  std::string UserName;
  int32_t BaudRate = 0;
  int16_t TimeLeft = 120;
};

// Calls that go up to the set-up layer, which owns the log and the shutdown.
class DoorHooks {
 public:
  virtual ~DoorHooks() = default;
  virtual void LogWrite(std::string_view message) = 0;
  [[noreturn]] virtual void DoorShutdown() = 0;
};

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

struct TimeOfDay {
  uint16_t hour = 0, minute = 0, second = 0;
};

// Status line and time limit.
struct StatusState {
  TimeOfDay StartTime;
  uint8_t LastNoticeSecond = 0;
  bool StatusRedraw = true;
  bool HelpShown = false;
};

// The state below is the terminal layer's own: the layers above reach it
// through the functions of term/, start-up through term/visit.h, and never
// write its fields themselves.
struct Terminal {
  Terminal(platform::Console& console_, platform::Keyboard& keyboard_, platform::Clock& clock_,
           platform::Waiter& waiter_, platform::Presenter& presenter_, comm::SerialPort& port_,
           platform::Random& random_)
      : console(console_),
        keyboard(keyboard_),
        clock(clock_),
        waiter(waiter_),
        presenter(presenter_),
        port(port_),
        random(random_) {
    offscreen.SetWindow(1, platform::Console::kRows - 1);
  }

  platform::Console& console;
  platform::Keyboard& keyboard;
  platform::Clock& clock;
  platform::Waiter& waiter;
  platform::Presenter& presenter;
  comm::SerialPort& port;
  platform::Random& random;
  platform::SignalWatch* signals = nullptr;  // null: no signals watched
  DoorHooks* hooks = nullptr;

  // With the local screen off the console shows a notice instead of the
  // caller's screen. The caller's screen is still drawn here, off screen, so
  // that the local cursor the screens steer by stays where the caller's is.
  platform::Console offscreen;

  TermSettings settings;
  OutputState out;
  LocalInterpreter interp;
  InputState in;
  StatusState status;
  uint8_t MultitaskerKind = 0;

  bool IsAnsi() const { return settings.Emulation >= 3; }
};

}  // namespace term
