// SPDX-License-Identifier: MIT
// The SysOp's console window: the picture written with the console API (the
// PC attribute byte is the console's own: 16 colours, and the blink bit is a
// bright background), keys taken from the console's key events.
#include <string>

#include "platform/console_window.h"
#include "platform/cp437.h"
#include "platform/system_win.h"
#include "platform/tty.h"

namespace platform {

namespace {

// The scan code of a key that has no character, by its virtual key code.
uint8_t ScanOfVirtualKey(WORD vk) {
  if (vk >= VK_F1 && vk <= VK_F10) return static_cast<uint8_t>(scan::kF1 + (vk - VK_F1));
  switch (vk) {
    case VK_HOME:
      return scan::kHome;
    case VK_UP:
      return scan::kUp;
    case VK_PRIOR:
      return scan::kPgUp;
    case VK_LEFT:
      return scan::kLeft;
    case VK_RIGHT:
      return scan::kRight;
    case VK_END:
      return scan::kEnd;
    case VK_DOWN:
      return scan::kDown;
    case VK_NEXT:
      return scan::kPgDn;
    case VK_INSERT:
      return scan::kIns;
    case VK_DELETE:
      return scan::kDel;
    default:
      return 0;
  }
}

}  // namespace

CHAR_INFO ConsoleWindowCell(const Cell& c) {
  CHAR_INFO out{};
  const char32_t glyph = c.ch == 0 ? U' ' : Cp437Glyph(c.ch);
  out.Char.UnicodeChar = static_cast<WCHAR>(glyph);
  out.Attributes = c.attr;
  return out;
}

void AppendKeyCodes(const KEY_EVENT_RECORD& k, std::deque<uint8_t>& codes) {
  if (!k.bKeyDown) return;
  const DWORD state = k.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  uint8_t extended = ScanOfVirtualKey(k.wVirtualKeyCode);
  // Alt with a letter, but not AltGr (Ctrl and Alt), which types a character.
  if (extended == 0 && alt && !ctrl && k.wVirtualKeyCode >= 'A' && k.wVirtualKeyCode <= 'Z')
    extended = scan::AltLetter(static_cast<char>('a' + (k.wVirtualKeyCode - 'A')));
  int byte = -1;
  if (extended == 0 && k.uChar.UnicodeChar != 0)
    byte = Cp437FromUnicode(static_cast<char32_t>(k.uChar.UnicodeChar));
  for (WORD n = 0; n < (k.wRepeatCount == 0 ? 1 : k.wRepeatCount); ++n) {
    if (extended != 0) {
      codes.push_back(0);
      codes.push_back(extended);
    } else if (byte >= 0) {
      codes.push_back(static_cast<uint8_t>(byte));
    }
  }
}

struct TtySession::Saved {
  DWORD input_mode = 0;
};

TtySession::TtySession(int fd) : fd_(fd), saved_(std::make_unique<Saved>()) {}

TtySession::~TtySession() {
  Restore();
}

bool TtySession::IsTerminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(win::HandleOfSlot(fd), &mode) != 0;
}

bool TtySession::EnterRaw() {
  if (raw_) return true;
  HANDLE in = win::HandleOfSlot(fd_);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return false;
  saved_->input_mode = mode;
  // Keys one at a time, no echo, Ctrl-C a key; the mouse does not select
  // (quick edit would freeze the door's output while text is marked).
  DWORD raw =
      mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                 ENABLE_QUICK_EDIT_MODE | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT);
  raw |= ENABLE_EXTENDED_FLAGS;
  if (!SetConsoleMode(in, raw)) return false;
  raw_ = true;
  return true;
}

void TtySession::Restore() {
  if (!raw_) return;
  raw_ = false;
  SetConsoleMode(win::HandleOfSlot(fd_), saved_->input_mode);
}

void TtyPresenter::Paint(const Console& console) {
  HANDLE out = win::HandleOfSlot(fd_);
  if (valid_ && console.Generation() == generation_ && console.BellCount() == bells_) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  // The picture goes to the top left of the visible window.
  const SHORT left = info.srWindow.Left;
  const SHORT top = info.srWindow.Top;
  CHAR_INFO cells[Console::kColumns * Console::kRows];
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int col = 1; col <= Console::kColumns; ++col)
      cells[(row - 1) * Console::kColumns + (col - 1)] = ConsoleWindowCell(console.At(col, row));
  }
  SMALL_RECT area{left, top, static_cast<SHORT>(left + Console::kColumns - 1),
                  static_cast<SHORT>(top + Console::kRows - 1)};
  WriteConsoleOutputW(out, cells, COORD{Console::kColumns, Console::kRows}, COORD{0, 0}, &area);
  SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(left + console.CursorColumn() - 1),
                                      static_cast<SHORT>(top + console.CursorRow() - 1)});
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(out, &cursor)) {
    cursor.bVisible = console.CursorVisible() ? TRUE : FALSE;
    SetConsoleCursorInfo(out, &cursor);
  }
  for (unsigned i = valid_ ? bells_ : console.BellCount(); i < console.BellCount(); ++i)
    MessageBeep(MB_OK);
  bells_ = console.BellCount();
  generation_ = console.Generation();
  valid_ = true;
  painted_ = true;
}

void TtyPresenter::Finish(const Console& console) {
  Paint(console);
  Restore();
}

void TtyPresenter::Restore() {
  if (!painted_) return;
  painted_ = false;
  valid_ = false;
  HANDLE out = win::HandleOfSlot(fd_);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  // Below the picture, in the console's plain colours, cursor shown.
  SetConsoleTextAttribute(out, 0x07);
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(out, &cursor)) {
    cursor.bVisible = TRUE;
    SetConsoleCursorInfo(out, &cursor);
  }
  SetConsoleCursorPosition(
      out, COORD{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + Console::kRows - 1)});
  DWORD written = 0;
  WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
}

void TtyKeyboard::Pump() {
  if (closed_) return;
  HANDLE in = win::HandleOfSlot(fd_);
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(in, &waiting)) {
      closed_ = true;
      return;
    }
    if (waiting == 0) return;
    INPUT_RECORD events[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(in, events, 64, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      // Mouse, focus and size events are not keys.
      if (events[i].EventType == KEY_EVENT) AppendKeyCodes(events[i].Event.KeyEvent, keys_);
    }
  }
}

bool TtyKeyboard::KeyPressed() {
  if (keys_.empty()) Pump();
  return !keys_.empty();
}

uint8_t TtyKeyboard::ReadKey() {
  if (keys_.empty()) return 0;
  const uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

int TtyKeyboard::PollFd() const {
  return closed_ ? -1 : win::FromHandle(win::HandleOfSlot(fd_));
}

}  // namespace platform
