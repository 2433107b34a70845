// SPDX-License-Identifier: MIT
#include "term/wait.h"

#include "platform/signals.h"
#include "term/output.h"
#include "term/terminal_state.h"

namespace term {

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
      // Whoever stops the door may not wait long for it (a supervisor's
      // kill follows): the end's wait for the line is cut short.
      t.port.ComEndQuickly();
      LogWrite(t, "Door stopped by the system (SIGTERM).");
      EndVisit(t);
    case platform::SignalMeaning::kInterrupt:
      t.port.ComEndQuickly();
      LogWrite(t, "Door stopped by the system (SIGINT).");
      EndVisit(t);
    case platform::SignalMeaning::kNone:
      break;
  }
}

}  // namespace term
