// SPDX-License-Identifier: MIT
// The terminal layer's context: the platform services it drives and a handle
// on its state, one instance per program, passed by reference.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

// The terminal's own state. Its types are complete only in
// term/terminal_state.h, which term/ alone includes (and the tests, which
// look inside): the layers above hold a Terminal and hand it to the
// functions of term/, start-up through term/visit.h, but can neither read
// nor write its fields, as a C library keeps its handle's struct opaque.
struct TerminalState;
struct Offscreen;
struct SettingsInForce;
struct OutputState;
struct InputState;
struct StatusState;
class LocalInterpreter;

struct Terminal {
  Terminal(platform::Console& console_, platform::Keyboard& keyboard_, platform::Clock& clock_,
           platform::Waiter& waiter_, platform::Presenter& presenter_, comm::SerialPort& port_,
           platform::Random& random_);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The services it drives, and where it reports up.
  platform::Console& console;
  platform::Keyboard& keyboard;
  platform::Clock& clock;
  platform::Waiter& waiter;
  platform::Presenter& presenter;
  comm::SerialPort& port;
  platform::Random& random;
  platform::SignalWatch* signals = nullptr;  // null: no signals watched
  DoorHooks* hooks = nullptr;

  // Whether the caller's emulation is ANSI.
  bool IsAnsi() const;

 private:
  std::unique_ptr<TerminalState> state_;

 public:
  // The parts of the state, named for term/'s own code (declared after
  // state_, which they refer into).
  Offscreen& offscreen;
  SettingsInForce& settings;
  OutputState& out;
  LocalInterpreter& interp;
  InputState& in;
  StatusState& status;
};

// A line for the log of the door above, when there is one.
void LogWrite(Terminal& t, std::string_view message);
// Ends the visit: the door's shutdown when there is a door above, else the
// program's end.
[[noreturn]] void EndVisit(Terminal& t);

}  // namespace term
