// The full-screen editor for ANSI callers: eight numbered fields inside the
// logo frame, each edited in place, with a menu bar on row 18.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/dialogs.h"
#include "app/editors.h"
#include "app/filter.h"
#include "app/menu.h"
#include "app/note_text.h"
#include "platform/colour.h"
#include "platform/cp437.h"
#include "term/input.h"
#include "term/output.h"

namespace app {

namespace colour = platform::colour;

using namespace platform::literals;

namespace {

constexpr int kFieldWidth = 60;
constexpr int kFieldColumn = 12;
constexpr std::string_view kHint = "Press [ESC] For Menu.";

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

LineExit EditField(Door& d, std::string& text, const FieldSpec& field) {
  auto& t = d.Term;
  const int width = field.width;
  const int column = field.column;
  const int row = field.row;
  const bool wrap = field.wrap;
  term::MoveCursor(t, column, row);
  term::SetColours(t, colour::kWhite, colour::kBlue);
  term::WriteText(t, text);

  int p = field.start_cursor;
  if (p > Length(text) + 1) p = Length(text) + 1;
  if (p > width) p = p - 1;
  term::MoveCursor(t, column + p - 1, row);

  for (;;) {
    const uint8_t k = term::GetKey(t);
    if (k == term::key::kEnter || k == term::key::kEsc) {
      TrimTrailingBlanks(text);
      FilterLine(d, text);
      term::MoveCursor(t, column, row);
      return {.esc = k == term::key::kEsc};
    }
    if (IsAccepted(k)) {
      if (p > width && wrap) {
        LineExit exit{.carry = WrapWord(d, text, static_cast<size_t>(width), k)};
        term::MoveCursor(t, column, row);
        return exit;
      }
      if (p == 1 && !MayStartLine(k)) continue;
      const uint8_t c = p == 1 && field.capitalise ? Upper(k) : k;
      text.insert(static_cast<size_t>(p - 1), 1, static_cast<char>(c));
      // A full field drops its last character to make room.
      if (Length(text) > width) text.resize(static_cast<size_t>(width));
      RedrawFrom(d, text, column, row, p);
      term::MoveCursor(t, column + p, row);
      ++p;
      if (!wrap && p > width) {
        // Line 8 has nowhere to wrap to: the cursor stays on its last column.
        --p;
        term::WriteText(t, "\x1b[D");
      }
      continue;
    }
    switch (k) {
      case term::key::kChatDone: {
        const int x = t.console.WhereX();
        const int y = t.console.WhereY();
        WriteHint(d);
        term::MoveCursor(t, x, y);
        term::SetColours(t, colour::kWhite, colour::kBlue);
        break;
      }
      case term::key::kBackspace:
        if (p == 1) break;
        if (p == width && Length(text) == width) {
          text.pop_back();
        } else {
          --p;
          text.erase(static_cast<size_t>(p - 1), 1);
          term::WriteText(t, "\x08");
        }
        RedrawFrom(d, text, column, row, p);
        term::WriteText(t, " ");
        term::MoveCursor(t, column + p - 1, row);
        break;
      case term::key::kDelete:
        if (p > Length(text)) break;
        text.erase(static_cast<size_t>(p - 1), 1);
        RedrawFrom(d, text, column, row, p);
        term::WriteText(t, " ");
        term::MoveCursor(t, column + p - 1, row);
        break;
      case term::key::kLeft:
        if (p > 1) {
          --p;
          term::WriteText(t, "\x1b[D");
        }
        break;
      case term::key::kRight:
        if (p <= Length(text)) {
          ++p;
          term::WriteText(t, "\x1b[C");
        }
        break;
      case term::key::kHome:
        term::MoveCursor(t, column, row);
        p = 1;
        break;
      case term::key::kEnd:
        p = Length(text) + 1 > width ? width : Length(text) + 1;
        term::MoveCursor(t, column + p - 1, row);
        break;
      default:
        break;
    }
  }
}

void AnsiEditNote(Door& d) {
  auto& t = d.Term;
  ClearMenuArea(d);
  const std::string field(60, ' ');
  term::WriteText(t, "\x1b[9;9H\x1b[1;36m1\x1b[34m> \x1b[37;44m" + field);
  for (int k = 2; k <= 8; ++k)
    term::WriteText(t, "\x1b[" + std::to_string(k + 8) + ";9H\x1b[36;40m" + Digit(k) +
                           "\x1b[34m> \x1b[37;44m" + field);
  WriteHint(d);

  NoteRecord edit;
  auto line = [&](int k) -> std::string& { return edit.Lines[static_cast<size_t>(k - 1)]; };
  int start_cursor = 1;
  for (int r = 1;; ++r) {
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
    if (!exit.esc && !line(r).empty() && r != 8) continue;

    switch (AnsiEditorMenu(d)) {
      case kEditorSave:
        if (AnsiSaveDialog(d, edit) || line(1).empty()) {
          ClearEditorArea(d);
          ShowMainMenu(d);
          return;
        }
        break;
      case kEditorAbort:
        ClearEditorArea(d);
        term::WriteText(t, "\x1b[18;17H\x1b[0m" + std::string(47, ' '));
        ShowMainMenu(d);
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
    start_cursor = Length(line(r)) + 1;
    term::WriteText(t, "\x1b[18;17H\x1b[0m" + std::string(13, ' '));
    term::WriteClassColoured(t, kHint);
    term::WriteText(t, std::string(13, ' '));
    --r;
  }
}

}  // namespace app
