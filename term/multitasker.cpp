// SPDX-License-Identifier: MIT
#include "term/multitasker.h"

#include <array>

#include "platform/colour.h"
#include "platform/cp437.h"
#include "term/output.h"
#include "term/terminal_state.h"

namespace term {

namespace colour = platform::colour;

using namespace platform::literals;

namespace {

constexpr std::array<std::string_view, 7> kKindTexts = {
    "No Multiplexer Detected"_cp, "DESQview Detected"_cp, "Windows 3.xx Detected"_cp,
    "OS/2 Detected"_cp,           "Win/NT Detected"_cp,   "Dos 5.0 with Network Detected"_cp,
    "Dos 5.0+ Detected"_cp,
};

}  // namespace

// None of the DOS environments exist here; the waiter's blocking wait is what
// hands the processor to the other nodes.
uint8_t DetectMultitasker() {
  return NoMultitasker;
}

std::string_view MultitaskerText(uint8_t kind) {
  if (kind >= kKindTexts.size()) return kKindTexts[NoMultitasker];
  return kKindTexts[kind];
}

void ShowMultitasker(Terminal& t) {
  SetColours(t, colour::kLightGrey, colour::kBlack);
  t.console.Write(MultitaskerText(t.status.MultitaskerKind));
  t.console.LineBreak();
  ReleaseTimeSlice(t);
}

// A yield, not a wait: the callers wait for input themselves, and the start-up
// that announces the multitasker must not stand still on a line with no input.
void ReleaseTimeSlice(Terminal& t) {
  t.waiter.Yield();
}

}  // namespace term
