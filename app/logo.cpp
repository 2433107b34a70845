// SPDX-License-Identifier: MIT
// The ANSI logo frame, drawn whole at the start and after the bulletin, and
// its foot again after a chat.
#include "app/logo.h"

#include <string>

#include "dezevoz_version.h"
#include "platform/cp437.h"
#include "term/chat.h"
#include "term/output.h"

namespace app {

using namespace platform::literals;

const std::string_view kCreditLine = "Written by the DezEvoz Developers";
static_assert(std::string_view("Written by the DezEvoz Developers").size() == 33);

namespace {

constexpr std::string_view kFrameRowA =
    "  ▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[67C▄\x1b[1;44m▄▀\x1b[0;34m▀"_cp;
constexpr std::string_view kFrameRowB =
    "   ▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[65C▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp;
constexpr std::string_view kFrameRowC =
    " ▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[69C▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp;
// Row 18 again, after a chat: from the frame's left edge, the frame's
// colour given first.
constexpr std::string_view kFrameRow18 =
    "\x1b[18;4H\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[65C▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp;

// The foot of the logo frame (rows 19 to 22), drawn from the start of row 19.
void DrawFrameFoot(term::Terminal& t) {
  term::WriteLine(
      t,
      " ▄\x1b[1;44m▄▀\x1b[0;34m▀    ▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄\x1b[5C▄    ▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp);
  term::WriteText(t, "  ▀\x1b[1;44m▀▄\x1b[0;34m"_cp);
  term::WriteText(
      t,
      "▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄"_cp);
  term::WriteText(
      t,
      "\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄\x1b[1;44m▄▀▄\x1b[0;34m▄ ▄"_cp);
  term::WriteLine(t, "\x1b[1;44m▄▀\x1b[0;34m▀"_cp);
  term::WriteText(
      t,
      "    ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m"_cp);
  term::WriteText(
      t,
      "▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀\x1b[1;44m▀▄▀\x1b[0;34m▀ ▀"_cp);
  term::WriteLine(t, "\x1b[1;44m▀▄▀\x1b[0;34m▀"_cp);
  term::WriteText(
      t,
      "\x1b[6C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀\x1b[5C▀"_cp);
}

// A chat clears rows 18 to 24, over the frame's last five rows; an ASCII
// caller never had the frame.
void RedrawFrameFoot(term::Terminal& t) {
  if (!t.IsAnsi()) return;
  term::WriteLine(t, kFrameRow18);
  DrawFrameFoot(t);
}

}  // namespace

void ShowAnsiLogo(Door& d) {
  term::Terminal& t = d.Term;
  auto W = [&](std::string_view s) { term::WriteText(t, s); };
  auto L = [&](std::string_view s) { term::WriteLine(t, s); };
  auto C = [&](std::string_view s) { term::WriteClassColoured(t, s); };

  W("\x1b[0m");
  term::ClearScreen(t);
  W("\x1b[2;6H\x1b[0;34m▄\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄   ▄"_cp);
  W("\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄   ▄\x1b[1;44m▄"_cp);
  L("\x1b[0;34m▄   ▄\x1b[1;44m▄\x1b[0;34m▄"_cp);
  W("   ▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄"_cp);
  W("▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀"_cp);
  W("\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄"_cp);
  L("\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp);
  W(" ▄\x1b[1;44m▄▀\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀"_cp);
  W("\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀\x1b[0;34m▀   ▀"_cp);
  L("\x1b[1;44m▀\x1b[0;34m▀   ▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp);
  L(kFrameRowA);
  W("   ▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[17C"_cp);
  C("Qel Note To The Next User v" + std::string(DoorVersion));
  L("\x1b[17C\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp);
  W(" ▄\x1b[1;44m▄▀\x1b[0;34m▀\x1b[18C"_cp);
  C(kCreditLine);
  L("\x1b[18C\x1b[0;34m▀\x1b[1;44m▀▄\x1b[0;34m▄"_cp);
  for (std::string_view row :
       {kFrameRowA, kFrameRowB, kFrameRowC, kFrameRowA, kFrameRowB, kFrameRowC, kFrameRowA,
        kFrameRowB, kFrameRowC, kFrameRowA, kFrameRowB})
    L(row);
  DrawFrameFoot(t);
}

void RedrawFrameAfterChats(Door& d) {
  term::RegisterChatEnded(d.Term, &RedrawFrameFoot);
}

}  // namespace app
