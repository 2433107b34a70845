// SPDX-License-Identifier: MIT
#include "term/terminal_state.h"

#include "platform/program.h"

namespace term {

Terminal::Terminal(platform::Console& console_, platform::Keyboard& keyboard_,
                   platform::Clock& clock_, platform::Waiter& waiter_,
                   platform::Presenter& presenter_, comm::SerialPort& port_,
                   platform::Random& random_)
    : console(console_),
      keyboard(keyboard_),
      clock(clock_),
      waiter(waiter_),
      presenter(presenter_),
      port(port_),
      random(random_),
      state_(std::make_unique<TerminalState>()),
      offscreen(state_->offscreen),
      settings(state_->settings),
      out(state_->out),
      interp(state_->interp),
      in(state_->in),
      status(state_->status) {
  offscreen.SetWindow(1, platform::Console::kRows - 1);
}

Terminal::~Terminal() = default;

bool Terminal::IsAnsi() const {
  return settings.Emulation >= 3;
}

void LogWrite(Terminal& t, std::string_view message) {
  if (t.hooks != nullptr) t.hooks->LogWrite(message);
}

void EndVisit(Terminal& t) {
  if (t.hooks != nullptr) t.hooks->DoorShutdown();
  platform::EndProgram(0);
}

}  // namespace term
