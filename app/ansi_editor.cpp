// SPDX-License-Identifier: MIT
// The full-screen editor for ANSI callers: eight numbered fields inside the
// logo frame, each edited in place, with a menu bar on row 18.
#include "app/ansi_editor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/colour_help.h"
#include "app/filter.h"
#include "app/note_text.h"
#include "app/save_dialog.h"
#include "platform/colour.h"
#include "platform/cp437.h"
#include "term/input.h"
#include "term/output.h"

namespace app {

namespace colour = platform::colour;

using namespace platform::literals;

namespace {

// The cells take columns 12 to 71, because each row starts at column 9 with its digit and "> ".
constexpr int kFieldWidth = 60;
constexpr int kFieldColumn = 12;
constexpr std::string_view kHint = "Press [ESC] For Menu.";

// Good for 0 to 9 only; the line numbers passed in run from 1 to 8.
std::string Digit(int k) {
  return std::string(1, static_cast<char>('0' + k));
}

int Length(const std::string& s) {
  return static_cast<int>(s.size());
}

// Characters p to the end (1-based); empty when p is past the end.
std::string From(const std::string& s, int p) {
  const auto i = static_cast<size_t>(p - 1);
  return i < s.size() ? s.substr(i) : std::string();
}

// Runs the filter after an edit; when it masked a word the characters are
// written again from the word's start, so the caller sees the mask at once.
void RedrawFrom(Door& d, std::string& text, int column, int row, int p) {
  const auto [q, length] = MaskFirstFilteredWord(d, text);
  if (length > 0) {
    term::MoveCursor(d.Term, column + q - 1, row);
    term::WriteText(d.Term, From(text, q));
  } else {
    term::WriteText(d.Term, From(text, p));
  }
}

void WriteHint(Door& d) {
  term::MoveCursor(d.Term, 30, 18);
  term::WriteClassColoured(d.Term, kHint);
}

// Only the first piece sets the cursor, so the four must be written in order. Their widths of 12,
// 12, 12 and 11 fill columns 17 to 63.
constexpr std::string_view kMenuBar[] = {
    "\x1b[18;17H\x1b[0;35m[\x1b[0m··\x1b[1mSave\x1b[0m··\x1b[35m]  "_cp,
    "[\x1b[0m··\x1b[1mCont\x1b[0m··\x1b[35m]  "_cp,
    "[\x1b[0m··\x1b[1mHelp\x1b[0m··\x1b[35m]  "_cp,
    "[\x1b[0m··\x1b[1mAbort\x1b[0m··\x1b[35m]"_cp,
};

struct MenuBarItem {
  char letter;
  std::string_view highlighted;
  std::string_view plain;
};

// Each text starts one column after its bracket in kMenuBar: brackets at 17, 29, 41 and 53, items
// at 18, 30, 42 and 54. A label that changes width has to change in both tables.
constexpr MenuBarItem kMenuItems[] = {
    {'S', "\x1b[18;18H\x1b[0;43m··\x1b[1mSave\x1b[0;43m··"_cp,
     "\x1b[18;18H\x1b[0m··\x1b[1mSave\x1b[0m··"_cp},
    {'C', "\x1b[18;30H\x1b[0;43m··\x1b[1mCont\x1b[0;43m··"_cp,
     "\x1b[18;30H\x1b[0m··\x1b[1mCont\x1b[0m··"_cp},
    {'H', "\x1b[18;42H\x1b[0;43m··\x1b[1mHelp\x1b[0;43m··"_cp,
     "\x1b[18;42H\x1b[0m··\x1b[1mHelp\x1b[0m··"_cp},
    {'A', "\x1b[18;54H\x1b[0;43m··\x1b[1mAbort\x1b[0;43m··"_cp,
     "\x1b[18;54H\x1b[0m··\x1b[1mAbort\x1b[0m··"_cp},
};

void DrawMenuBar(Door& d) {
  for (auto piece : kMenuBar) term::WriteText(d.Term, piece);
}

void DrawMenuBarItem(Door& d, int s, bool highlighted) {
  const auto& item = kMenuItems[s - 1];
  term::WriteText(d.Term, highlighted ? item.highlighted : item.plain);
}

// "Continue Editing At What Line?": an earlier line, or the current one.
int AskContinueLine(Door& d, int r) {
  auto& t = d.Term;
  term::MoveCursor(t, 17, 18);
  term::WriteClassColoured(t, "       Continue Editing At What Line? [" + Digit(r) + "]      ");
  term::WriteText(t, "\x1b[8D");
  for (;;) {
    const uint8_t k = term::GetKey(t);
    if (k == term::key::kEnter) return r;
    if (k >= '1' && k <= '8') return k - '0' < r ? k - '0' : r;
    if (k == term::key::kChatDone) {
      term::MoveCursor(t, 24, 18);
      term::WriteClassColoured(t, "Continue Editing At What Line? [" + Digit(r) + "]");
      term::WriteText(t, "\x1b[2D");
    }
  }
}

}  // namespace

void ClearEditorArea(Door& d) {
  const std::string blanks(63, ' ');
  term::WriteText(d.Term, "\x1b[9;9H\x1b[0m" + blanks);
  for (int row = 10; row <= 16; ++row)
    term::WriteText(d.Term, "\x1b[" + std::to_string(row) + ";9H" + blanks);
}

EditorMenuAnswer AnsiEditorMenu(Door& d) {
  DrawMenuBar(d);
  int s = 1;
  DrawMenuBarItem(d, s, true);
  for (;;) {
    uint8_t k = Upper(term::GetKey(d.Term));
    switch (k) {
      case term::key::kChatDone:
        DrawMenuBar(d);
        DrawMenuBarItem(d, s, true);
        break;
      case term::key::kEnter:
        k = static_cast<uint8_t>(kMenuItems[s - 1].letter);
        break;
      case term::key::kUp:
      case term::key::kLeft:
        DrawMenuBarItem(d, s, false);
        s = s == 1 ? 4 : s - 1;
        DrawMenuBarItem(d, s, true);
        break;
      case term::key::kDown:
      case term::key::kRight:
        DrawMenuBarItem(d, s, false);
        s = s == 4 ? 1 : s + 1;
        DrawMenuBarItem(d, s, true);
        break;
      default:
        break;
    }
    switch (k) {
      case 'S':
        return kEditorSave;
      case term::key::kEsc:
        return kEditorSameLine;
      case 'A':
        return kEditorAbort;
      case 'H':
        return kEditorHelp;
      case 'C':
        return kEditorContinueAt;
      default:
        break;
    }
  }
}

namespace {

// One note line's field while it is edited: its text, the cursor's place in
// it (1-based), and what each key does to both and to the screen.
class FieldEdit {
 public:
  // Draws the field with its text and puts the cursor at its start.
  FieldEdit(Door& d, std::string& text, const FieldSpec& field)
      : d_(d), t_(d.Term), text_(text), field_(field) {
    term::MoveCursor(t_, field_.column, field_.row);
    term::SetColours(t_, colour::kWhite, colour::kBlue);
    term::WriteText(t_, text_);
    p_ = field_.start_cursor;
    if (p_ > Length(text_) + 1) p_ = Length(text_) + 1;
    if (p_ > field_.width) p_ = p_ - 1;
    PlaceCursor();
  }

  // Enter or Esc: the text as kept, and the cursor back at the field's start.
  LineExit Finish(bool esc) {
    TrimTrailingBlanks(text_);
    FilterLine(d_, text_);
    term::MoveCursor(t_, field_.column, field_.row);
    return {.esc = esc};
  }

  // A character the field takes; a full line that wraps ends the field with
  // the word carried on.
  std::optional<LineExit> Type(uint8_t k) {
    if (p_ > field_.width && field_.wrap) {
      LineExit exit{.carry = WrapWord(d_, text_, static_cast<size_t>(field_.width), k)};
      term::MoveCursor(t_, field_.column, field_.row);
      return exit;
    }
    if (p_ == 1 && !MayStartLine(k)) return std::nullopt;
    const uint8_t c = p_ == 1 && field_.capitalise ? Upper(k) : k;
    text_.insert(static_cast<size_t>(p_ - 1), 1, static_cast<char>(c));
    // A full field drops its last character to make room.
    if (Length(text_) > field_.width) text_.resize(static_cast<size_t>(field_.width));
    RedrawFrom(d_, text_, field_.column, field_.row, p_);
    term::MoveCursor(t_, field_.column + p_, field_.row);
    ++p_;
    if (!field_.wrap && p_ > field_.width) {
      // Line 8 has nowhere to wrap to: the cursor stays on its last column.
      --p_;
      term::WriteText(t_, "\x1b[D");
    }
    return std::nullopt;
  }

  // After a chat the hint comes back; the cursor stays where it was.
  void ShowHintAgain() {
    const int x = t_.console.WhereX();
    const int y = t_.console.WhereY();
    WriteHint(d_);
    term::MoveCursor(t_, x, y);
    term::SetColours(t_, colour::kWhite, colour::kBlue);
  }

  void Backspace() {
    if (p_ == 1) return;
    if (p_ == field_.width && Length(text_) == field_.width) {
      text_.pop_back();
    } else {
      --p_;
      text_.erase(static_cast<size_t>(p_ - 1), 1);
      term::WriteText(t_, "\x08");
    }
    RedrawAfterErase();
  }

  void Delete() {
    if (p_ > Length(text_)) return;
    text_.erase(static_cast<size_t>(p_ - 1), 1);
    RedrawAfterErase();
  }

  void Left() {
    if (p_ <= 1) return;
    --p_;
    term::WriteText(t_, "\x1b[D");
  }

  void Right() {
    if (p_ > Length(text_)) return;
    ++p_;
    term::WriteText(t_, "\x1b[C");
  }

  void Home() {
    term::MoveCursor(t_, field_.column, field_.row);
    p_ = 1;
  }

  void End() {
    p_ = Length(text_) + 1 > field_.width ? field_.width : Length(text_) + 1;
    PlaceCursor();
  }

 private:
  void PlaceCursor() { term::MoveCursor(t_, field_.column + p_ - 1, field_.row); }

  // The text from the cursor on again, one blank over the character that
  // went, and the cursor back.
  void RedrawAfterErase() {
    RedrawFrom(d_, text_, field_.column, field_.row, p_);
    term::WriteText(t_, " ");
    PlaceCursor();
  }

  Door& d_;
  term::Terminal& t_;
  std::string& text_;
  const FieldSpec field_;
  int p_ = 1;
};

}  // namespace

LineExit EditField(Door& d, std::string& text, const FieldSpec& field) {
  FieldEdit edit(d, text, field);
  for (;;) {
    const uint8_t k = term::GetKey(d.Term);
    if (k == term::key::kEnter || k == term::key::kEsc) return edit.Finish(k == term::key::kEsc);
    if (IsAccepted(k)) {
      if (std::optional<LineExit> wrapped = edit.Type(k)) return *wrapped;
      continue;
    }
    switch (k) {
      case term::key::kChatDone:
        edit.ShowHintAgain();
        break;
      case term::key::kBackspace:
        edit.Backspace();
        break;
      case term::key::kDelete:
        edit.Delete();
        break;
      case term::key::kLeft:
        edit.Left();
        break;
      case term::key::kRight:
        edit.Right();
        break;
      case term::key::kHome:
        edit.Home();
        break;
      case term::key::kEnd:
        edit.End();
        break;
      default:
        break;
    }
  }
}

namespace {

// The fields go where the main menu's block stood; the main loop clears it
// first.
void DrawNoteFields(Door& d) {
  auto& t = d.Term;
  const std::string field(60, ' ');
  term::WriteText(t, "\x1b[9;9H\x1b[1;36m1\x1b[34m> \x1b[37;44m" + field);
  for (int k = 2; k <= 8; ++k)
    term::WriteText(t, "\x1b[" + std::to_string(k + 8) + ";9H\x1b[36;40m" + Digit(k) +
                           "\x1b[34m> \x1b[37;44m" + field);
  WriteHint(d);
}

// Edits line r of the note from start_cursor; the line is then trimmed,
// filtered and cut, and a word that wrapped goes on to the next line, where
// start_cursor says editing goes on. True when the editor's menu is due:
// after Esc, an empty line or the last line.
bool EditNoteLine(Door& d, NoteRecord& edit, int r, int& start_cursor) {
  auto& t = d.Term;
  auto line = [&](int k) -> std::string& { return edit.Lines[static_cast<size_t>(k - 1)]; };
  term::MoveCursor(t, 9, r + 8);
  term::WriteText(t, "\x1b[0;1;33m" + Digit(r));
  const LineExit exit = EditField(d, line(r),
                                  {.width = kFieldWidth,
                                   .column = kFieldColumn,
                                   .row = r + 8,
                                   .wrap = r != 8,
                                   .capitalise = r == 1,
                                   .start_cursor = start_cursor});
  term::MoveCursor(t, 9, r + 8);
  term::WriteText(t, "\x1b[0;1;36m" + Digit(r));
  TrimTrailingBlanks(line(r));
  FilterLine(d, line(r));
  line(r) = Cut(line(r), kFieldWidth);

  if (r < 8 && !exit.esc) {
    line(r + 1) = Cut(exit.carry + line(r + 1), kFieldWidth);
    // Editing goes on right after the carried word, or at the end of the
    // next line's text.
    start_cursor = exit.carry.empty() ? Length(line(r + 1)) + 1 : Length(exit.carry) + 1;
  } else {
    start_cursor = 1;
  }
  return exit.esc || line(r).empty() || r == 8;
}

}  // namespace

void AnsiEditNote(Door& d) {
  auto& t = d.Term;
  DrawNoteFields(d);
  NoteRecord edit;
  int r = 1;
  int start_cursor = 1;
  while (true) {
    if (!EditNoteLine(d, edit, r, start_cursor)) {
      ++r;
      continue;
    }
    switch (AnsiEditorMenu(d)) {
      case kEditorSave:
        if (AnsiSaveDialog(d, edit) || edit.Lines[0].empty()) {
          ClearEditorArea(d);
          return;
        }
        break;
      case kEditorAbort:
        ClearEditorArea(d);
        term::WriteText(t, "\x1b[18;17H\x1b[0m" + std::string(47, ' '));
        return;
      case kEditorHelp:
        ShowColourHelp(d, edit.Lines);
        break;
      case kEditorContinueAt:
        r = AskContinueLine(d, r);
        break;
      case kEditorSameLine:
        break;
    }
    // Back to line r, with the hint on row 18 again.
    start_cursor = Length(edit.Lines[static_cast<size_t>(r - 1)]) + 1;
    term::WriteText(t, "\x1b[18;17H\x1b[0m" + std::string(13, ' '));
    term::WriteClassColoured(t, kHint);
    term::WriteText(t, std::string(13, ' '));
  }
}

}  // namespace app
