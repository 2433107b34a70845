// SPDX-License-Identifier: MIT
#include "app/hangup.h"

#include <string_view>

#include "platform/cp437.h"
#include "setup/session.h"
#include "term/display.h"
#include "term/input.h"
#include "term/output.h"
#include "term/wait.h"

namespace app {

namespace {
constexpr int kMaxDiscardedBytes = 4096;
}  // namespace

using namespace platform::literals;

namespace {

// Each character of a modem command, with the pause the modem needs after it.
void SendSlowly(term::Terminal& t, std::string_view chars, int pause_ms) {
  for (char c : chars) {
    term::WriteChar(t, static_cast<uint8_t>(c));
    term::Delay(t, pause_ms);
  }
}

}  // namespace

void HangUpCaller(Door& d) {
  setup::Session& s = d.Session;
  term::Terminal& t = d.Term;
  s.LogWrite("Disconnecting user...");
  term::ShowDisplayFile(t, s.DoorDirectory() + "GOODBYE");

  if (s.Caller().LocalMode) {
    term::MoveCursor(t, 10, 23);
    term::WriteClassColoured(t, "·∙≈ Cannot Disconnect In Local Mode!  Returning To BBS... ≈∙·"_cp);
    setup::DoorShutdown(s);
  }

  if (s.Caller().Emulation <= 2) {
    term::WriteLine(t, "\x0CHang up now!");
  } else {
    term::MoveCursor(t, 31, 23);
    term::WriteClassColoured(t, "·∙≈ Hang Up Now! ≈∙·\r\n"_cp);
  }

  comm::SerialPort& port = t.port;
  term::Delay(t, 10);
  port.ComSetDtr(false);
  term::Delay(t, 1000);
  port.ComSetDtr(true);
  // De-initialising leaves the line usable: the carrier can still be asked
  // for and the modem still talked to below.
  port.ComCloseAll();

  if (port.ComCarrier()) {
    SendSlowly(t, "+++", 5);  // the escape to command mode
    // What the modem answers is thrown away; a line that never stops sending
    // must not keep the door here, so the discarding is bounded.
    for (int n = 0; n < kMaxDiscardedBytes && term::KeyWaiting(t); ++n) term::GetKey(t);
    term::Delay(t, 1000);
    SendSlowly(t, "ATH0\r", 40);
    term::Delay(t, 500);
    SendSlowly(t, "ATO\r\r", 40);
  }
  if (port.ComCarrier()) s.LogWrite("Unable to hang up modem, returning to BBS...");
  setup::DoorShutdown(s);
}

}  // namespace app
