// SPDX-License-Identifier: MIT
// The line editor for callers on plain terminals: a numbered prompt per line,
// word wrap into the next line, and prompts answered with a single key.
#include "app/ascii_editor.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "app/filter.h"
#include "app/logo.h"
#include "app/note.h"
#include "app/note_file.h"
#include "app/note_text.h"
#include "dezevoz_version.h"
#include "platform/cp437.h"
#include "term/display.h"
#include "term/input.h"
#include "term/output.h"

namespace app {

using namespace platform::literals;

namespace {

constexpr size_t kLineLimit = 60;

std::string Repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// Reads keys until one of the two answers; Enter and Esc stand for the
// given defaults.
char ReadAnswer(Door& d, char on_enter, char on_esc) {
  for (;;) {
    uint8_t k = term::GetKey(d.Term);
    if (k == term::key::kEnter) return on_enter;
    if (k == term::key::kEsc) return on_esc;
    k = Upper(k);
    if (k == 'Y' || k == 'N') return static_cast<char>(k);
  }
}

}  // namespace

LineExit ReadAsciiLine(Door& d, std::string& line, int limit, bool wrap, bool capitalise) {
  auto& t = d.Term;
  const auto n = static_cast<size_t>(limit);
  term::WriteText(t, line);
  for (;;) {
    const uint8_t k = term::GetKey(t);
    if (IsAccepted(k)) {
      if (line.size() >= n && wrap) return {.carry = WrapWord(d, line, n, k)};
      if (line.empty() && !MayStartLine(k)) continue;
      if (line.size() >= n) continue;
      const uint8_t c = capitalise && line.empty() ? Upper(k) : k;
      line.push_back(static_cast<char>(c));
      term::WriteChar(t, c);
    } else if (k == term::key::kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        term::WriteText(t, "\x08 \x08");
      }
    } else if (k == term::key::kEsc || k == term::key::kEnter) {
      TrimTrailingBlanks(line);
      FilterLine(d, line);
      return {.esc = k == term::key::kEsc};
    }
  }
}

LineMenuAnswer AsciiLineMenu(Door& d) {
  auto& t = d.Term;
  term::WriteText(t, "\r\n[C]ontinue, [S]ave, [A]bort -=> ");
  uint8_t k = 0;
  do {
    k = Upper(term::GetKey(t));
    if (k == term::key::kEsc) k = 'C';
  } while (k != 'A' && k != 'C' && k != 'S');
  term::WriteLine(t, std::string(1, static_cast<char>(k)) + "\r\n");
  return k == 'S' ? kLineSave : k == 'C' ? kLineContinue : kLineAbort;
}

bool AsciiSaveDialog(Door& d, NoteRecord& edit) {
  auto& t = d.Term;
  if (AllLinesEmpty(edit)) {
    term::WriteLine(t, "\r\nNothing Entered!  Note Aborted.");
    term::PausePrompt(t);
    return false;
  }
  term::WriteText(t, "\r\nSave Note <Y/n>? ");
  const char answer = ReadAnswer(d, 'Y', 'N');
  term::WriteLine(t, std::string(1, answer));
  if (answer == 'N') return false;

  edit.Anonymous = 0;
  if (d.Config().AllowAnonymous) {
    term::WriteText(t, "\r\nSave Note Anonymously <y/N>? ");
    const char anonymous = ReadAnswer(d, 'N', 'N');
    term::WriteLine(t, std::string(1, anonymous));
    if (anonymous == 'Y') edit.Anonymous = 1;
  }
  StoreNote(d, edit);
  return true;
}

void AsciiEditNote(Door& d) {
  auto& t = d.Term;
  const std::string rule = Repeat("─"_cp, 80);
  term::WriteText(t, "\x0C" + rule);
  term::WriteLine(
      t, "                      Qel Note to the Next User v" + std::string(DoorVersion));
  term::WriteLine(t, std::string(21, ' ') + std::string(kCreditLine));
  term::WriteLine(t, rule);
  term::WriteLine(t, "                  You may have up to 8 lines for your message.");
  term::WriteLine(t, "                    Press [Enter] on a blank line when done.\r\n");

  NoteRecord edit;
  for (int r = 1;; ++r) {
    auto& line = edit.Lines[static_cast<size_t>(r - 1)];
    term::WriteText(t, std::string(1, static_cast<char>('0' + r)) + "> ");
    const LineExit exit = ReadAsciiLine(d, line, kLineLimit, r != 8, r == 1);
    term::WriteLine(t, "");
    TrimTrailingBlanks(line);
    FilterLine(d, line);
    line = Cut(line, kLineLimit);

    if (r < 8 && !exit.esc) {
      auto& next = edit.Lines[static_cast<size_t>(r)];
      next = Cut(exit.carry + next, kLineLimit);
    }
    if (exit.esc || line.empty() || r == 8) {
      LineMenuAnswer choice = AsciiLineMenu(d);
      if (choice == kLineSave) {
        if (AsciiSaveDialog(d, edit) || edit.Lines[0].empty()) return;
        choice = kLineContinue;
      }
      if (choice == kLineAbort) return;
      // Continue: the same line again, its text shown after the prompt.
      --r;
    }
  }
}

}  // namespace app
