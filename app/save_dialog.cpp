// SPDX-License-Identifier: MIT
// The ANSI editor's save dialog: "Save Note?" and, when the SysOp allows it,
// "Save Note Anonymously?", drawn as button rows on rows 17 and 18.
#include "app/save_dialog.h"

#include <string>
#include <string_view>

#include "app/dialogs.h"
#include "app/note.h"
#include "app/note_file.h"
#include "platform/cp437.h"
#include "term/display.h"
#include "term/output.h"

namespace app {

using namespace platform::literals;

namespace {

// The gaps inside the brackets are columns 33 to 37 and 42 to 46, which the five-column buttons
// fill exactly.
constexpr std::string_view kBrackets = "\x1b[18;32H\x1b[0;35m[\x1b[5C]  [\x1b[5C]";
// The final move back by 9 rests the cursor at column 38, right behind Yes; kNoSelected ends
// behind No by itself.
constexpr std::string_view kYesSelected =
    "\x1b[18;33H\x1b[0;43m·\x1b[1mYes\x1b[0;43m·\x1b[4C\x1b[0m·\x1b[1mNo\x1b[0m··\x1b[9D"_cp;
constexpr std::string_view kNoSelected =
    "\x1b[18;33H\x1b[0m·\x1b[1mYes\x1b[0m·\x1b[4C\x1b[0;43m·\x1b[1mNo\x1b[0;43m··"_cp;

}  // namespace

bool AnsiSaveDialog(Door& d, NoteRecord& edit) {
  auto& t = d.Term;
  // The editor's menu bar goes first.
  term::WriteText(t, "\x1b[18;17H\x1b[0m" + std::string(47, ' '));

  if (AllLinesEmpty(edit)) {
    term::MoveCursor(t, 25, 17);
    term::WriteClassColoured(t, "Nothing Entered!  Note Aborted.");
    term::WriteText(t, "\x1b[18;17H" + std::string(47, ' ') + "\x1b[28D");
    term::PausePrompt(t);
    term::WriteText(t, "\x1b[17;25H\x1b[0m" + std::string(31, ' '));
    return false;
  }

  auto draw_brackets = [&t] { term::WriteText(t, kBrackets); };
  auto draw_buttons = [&t](bool yes) { term::WriteText(t, yes ? kYesSelected : kNoSelected); };

  term::MoveCursor(t, 35, 17);
  term::WriteClassColoured(t, "Save Note?");
  draw_brackets();
  draw_buttons(true);
  bool stored = false;
  if (AskYesNo(d, true, draw_buttons, draw_brackets) == 'Y') {
    edit.Anonymous = 0;
    if (d.Config().AllowAnonymous) {
      // The longer question covers the first one.
      term::MoveCursor(t, 29, 17);
      term::WriteClassColoured(t, "Save Note Anonymously?");
      draw_buttons(false);
      if (AskYesNo(d, false, draw_buttons, draw_brackets) == 'Y') edit.Anonymous = 1;
    }
    StoreNote(d, edit);
    stored = true;
  }
  term::WriteText(
      t, "\x1b[17;29H\x1b[0m" + std::string(22, ' ') + "\x1b[18;32H" + std::string(16, ' '));
  return stored;
}

}  // namespace app
