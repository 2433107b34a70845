// SPDX-License-Identifier: MIT
#include "term/chat.h"

#include <string>

#include "platform/colour.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "term/cursor.h"
#include "term/input.h"
#include "term/output.h"
#include "term/terminal_state.h"

namespace term {

namespace colour = platform::colour;

using namespace platform::literals;

namespace {

// The prompt mark at the start of every chat line.
const uint8_t kPromptMark = static_cast<uint8_t>("»"_cp[0]);

int SideColour(const Terminal& t) {
  return t.in.LastKeyRemote ? colour::kMagenta : colour::kRed;
}

void PromptMark(Terminal& t) {
  SetForeground(t, colour::kWhite);
  WriteChar(t, kPromptMark);
  SetForeground(t, SideColour(t));
}

bool IsBreak(uint8_t k) {
  return k == key::kTab || k == ' ' || k == '-' || k == '/';
}

void Echo(Terminal& t, uint8_t c) {
  WriteChar(t, c);
}

// Takes the character left of the cursor off both screens.
void EraseLeft(Terminal& t) {
  WriteText(t, "\b \b");
}

}  // namespace

// Both ends are included. The cursor is left on the last row cleared, so callers move it
// afterwards.
void ClearRows(Terminal& t, int col, int from, int to) {
  for (int row = from; row <= to; ++row) {
    MoveCursor(t, col, row);
    ClearToEndOfLine(t);
  }
}

// Keeps the rows just below the cursor blank while older text stays further down. From row 24 it
// returns to 19 and clears 19 to 21; reaching 20 clears 20 to 22, and reaching 22 clears up to 24,
// so 23 and 24 need no clearing of their own.
void ChatNewLine(Terminal& t, bool wrapping) {
  if (CursorRow(t) == 24) {
    // The area is full: start again at the top, leaving the last lines below.
    ClearRows(t, 1, 19, 21);
    MoveCursor(t, 1, 19);
    PromptMark(t);
  } else if (wrapping) {
    WriteLine(t, "");
  }
  const int row = CursorRow(t);
  if (row >= 20 && row <= 22) {
    ClearRows(t, 1, row, row + 2);
    MoveCursor(t, 1, row);
  }
  // Row 19 already got its mark above. Without wrapping, the Enter branch of SysopChat draws the
  // mark itself.
  if (wrapping && CursorRow(t) != 19) PromptMark(t);
}

namespace {

// Row 18 becomes the chat bar and rows 19 to 24 the chat area, opened with
// the SysOp's greeting.
void OpenChat(Terminal& t) {
  MoveCursor(t, 1, 18);
  SetColours(t, colour::kWhite, colour::kBlue);
  WriteText(t, " Chat Mode");
  ClearToEndOfLine(t);
  // The reminder is for the SysOp only.
  t.console.GotoXY(69, 18);
  t.console.Write("[ESC] exits");

  SetColours(t, colour::kWhite, colour::kBlack);
  ClearRows(t, 1, 19, 24);
  MoveCursor(t, 1, 19);

  WriteChar(t, kPromptMark);
  SetForeground(t, colour::kLightRed);
  WriteLine(t, "The Sysop has broken into chat with you.");
  SetForeground(t, colour::kWhite);
  WriteChar(t, kPromptMark);
  SetForeground(t, colour::kRed);
}

// The line being typed: where it may break, and the word since the break.
struct ChatLine {
  int wrap_column = 0;
  std::string word;
};

// Enter starts a new prompt line, scrolling the area when it is full.
void EndChatLine(Terminal& t, ChatLine& line) {
  if (CursorRow(t) >= 24) {
    ChatNewLine(t, false);
  } else {
    Echo(t, 10);
    const int row = CursorRow(t);
    if (row >= 20 && row <= 22) ChatNewLine(t, false);
    SetForeground(t, colour::kWhite);
    WriteChar(t, kPromptMark);
    SetForeground(t, SideColour(t));
  }
  line = ChatLine{};
}

// Past column 78 the line goes on below; an unfinished word goes with it.
void WrapChatLine(Terminal& t, ChatLine& line) {
  if (line.wrap_column == 0) {
    ChatNewLine(t, true);
    return;
  }
  while (CursorColumn(t) > line.wrap_column) EraseLeft(t);
  ChatNewLine(t, true);
  WriteText(t, line.word);
  line.wrap_column = 0;
}

// Keys from both sides, each side in its own colour, until the SysOp's Esc.
void RunChat(Terminal& t) {
  bool remote_side = false;
  ChatLine line;
  uint8_t k = 0;
  do {
    k = GetKey(t);
    if (t.in.LastKeyRemote != remote_side) {
      remote_side = t.in.LastKeyRemote;
      SetForeground(t, remote_side ? colour::kMagenta : colour::kRed);
    }
    const bool cursor_code = k == key::kRight || k == key::kUp || k == key::kLeft ||
                             k == key::kDown || k == key::kBackspace;
    if (!cursor_code) Echo(t, k);
    if (k == key::kBackspace && CursorColumn(t) != 2) {
      EraseLeft(t);
      if (!line.word.empty()) line.word.pop_back();
      // Also after erasing the break itself, which would leave the wrap
      // column pointing past it and put a character on both lines.
      line.wrap_column = 0;
    }
    if (k == key::kEnter) EndChatLine(t, line);
    if (k != key::kBackspace && k != key::kEnter && !IsBreak(k) && line.word.size() < 255)
      line.word.push_back(static_cast<char>(k));
    if (IsBreak(k)) {
      line.wrap_column = CursorColumn(t);
      line.word.clear();
    }
    if (CursorColumn(t) > 78) WrapChatLine(t, line);
  } while (k != key::kEsc);
}

// Takes the chat area away, and has what was below drawn back.
void CloseChat(Terminal& t) {
  // An ASCII caller takes no escape sequences.
  if (t.IsAnsi()) WriteText(t, "\x1b[0m");
  SetColours(t, colour::kLightGrey, colour::kBlack);
  ClearRows(t, 1, 18, 24);
  if (t.in.ChatEnded != nullptr) t.in.ChatEnded(t);
}

}  // namespace

void SysopChat(Terminal& t) {
  const int saved_col = CursorColumn(t);
  const int saved_row = CursorRow(t);
  t.in.LastKeyExtended = false;
  OpenChat(t);
  RunChat(t);
  CloseChat(t);
  MoveCursor(t, saved_col, saved_row);
}

namespace {

uint8_t ChatKey(Terminal& t) {
  if (t.in.InChat) return 0;
  t.in.InChat = true;
  SysopChat(t);
  t.in.InChat = false;
  return key::kChatDone;
}

}  // namespace

void RegisterChatKey(Terminal& t) {
  RegisterHotKey(t, platform::scan::kAltC, &ChatKey);
}

void RegisterChatEnded(Terminal& t, ChatEndedHook hook) {
  t.in.ChatEnded = hook;
}

}  // namespace term
