// SPDX-License-Identifier: MIT
#include "app/dialogs.h"

#include <cctype>
#include <string>

#include "app/bulletin.h"
#include "platform/cp437.h"
#include "term/input.h"
#include "term/output.h"

namespace app {

using namespace platform::literals;

char AskYesNo(Door& d, bool selection, const std::function<void(bool)>& draw_buttons,
              const std::function<void()>& draw_brackets) {
  for (;;) {
    int k = std::toupper(term::GetKey(d.Term));
    if (k == term::key::kEnter) k = selection ? int{'Y'} : int{'N'};
    if (k == term::key::kEsc) k = 'N';
    switch (k) {
      case term::key::kChatDone:
        draw_brackets();
        draw_buttons(selection);
        break;
      case term::key::kRight:
      case term::key::kUp:
      case term::key::kLeft:
      case term::key::kDown:
        selection = !selection;
        draw_buttons(selection);
        break;
      case 'Y':
        if (!selection) draw_buttons(true);
        return 'Y';
      case 'N':
        if (selection) draw_buttons(false);
        return 'N';
      default:
        break;
    }
  }
}

namespace {

// Reads keys until Y or N; Enter and Esc stand for the given defaults.
char ReadYesNoKey(Door& d, char on_enter, char on_esc) {
  for (;;) {
    const uint8_t k = term::GetKey(d.Term);
    if (k == term::key::kEnter) return on_enter;
    if (k == term::key::kEsc) return on_esc;
    const int u = std::toupper(k);
    if (u == 'Y' || u == 'N') return static_cast<char>(u);
  }
}

}  // namespace

bool ConfirmLeave(Door& d) {
  term::Terminal& t = d.Term;
  if (!d.IsAnsi()) {
    term::WriteText(t, "Are you sure <Y/n>? ");
    const char answer = ReadYesNoKey(d, 'Y', 'N');
    term::WriteChar(t, static_cast<uint8_t>(answer));
    if (answer == 'Y') {
      WriteBulletins(d.Session, d.Note, d.Data);
      return true;
    }
    return false;
  }
  term::MoveCursor(t, 34, 17);
  term::WriteClassColoured(t, "Are You Sure?");
  auto brackets = [&] { term::WriteText(t, "\x1b[18;32H\x1b[0;35m[\x1b[5C]   [\x1b[5C]"); };
  auto buttons = [&](bool yes) {
    term::WriteText(
        t,
        yes ? "\x1b[18;33H\x1b[0;43m·\x1b[1mYes\x1b[0;43m·\x1b[5C\x1b[0m·\x1b[1mNo\x1b[0m··\x1b[10D"_cp
            : "\x1b[18;33H\x1b[0m·\x1b[1mYes\x1b[0m·\x1b[5C\x1b[0;43m·\x1b[1mNo\x1b[0;43m··"_cp);
  };
  brackets();
  buttons(true);
  if (AskYesNo(d, true, buttons, brackets) == 'N') {
    term::WriteText(
        t, "\x1b[17;33H\x1b[0m" + std::string(14, ' ') + "\x1b[18;32H" + std::string(17, ' '));
    return false;
  }
  if (d.Note.BulletinStale) WriteBulletins(d.Session, d.Note, d.Data);
  term::MoveCursor(t, 36, 19);
  return true;
}

}  // namespace app
