// SPDX-License-Identifier: MIT
#include "term/output.h"

#include <string>

#include "dezevoz_version.h"
#include "platform/colour.h"
#include "platform/program.h"
#include "term/terminal_state.h"
#include "term/time_of_day.h"
#include "term/vt_mend.h"

namespace term {

namespace {

// Foreground groups: normal, bright, blinking, bright blinking; anything from
// 32 on (a blinking colour handed back by the interpreter) is in none.
enum Group { kNormal, kBright, kBlinking, kBrightBlinking, kNoGroup };

Group GroupOf(int c) {
  if (c < 0 || c >= 32) return kNoGroup;
  return static_cast<Group>(c / 8);
}

// The parameters that take the remote terminal from the old group to the new
// one. Going down in brightness or blink needs a reset, which also clears
// the background.
std::string_view GroupPrefix(Group new_group, Group old_group) {
  // Rows are the new group, columns the old. Going from 7 to 14 is kBright from kNormal, "1;"; the
  // way back gives "0;".
  static constexpr std::string_view kTable[4][5] = {
      {"", "0;", "0;", "0;", ""},
      {"1;", "", "0;1;", "0;1;", ""},
      {"5;", "0;5;", "", "0;5;", ""},
      {"1;5;", "5;", "1;", "", ""},
  };
  if (new_group == kNoGroup) return "";
  return kTable[new_group][old_group];
}

bool IsResetPrefix(std::string_view prefix) {
  return prefix.starts_with("0;");
}

bool ForegroundInRange(int c) {
  return c >= 0 && c < 32;
}
bool BackgroundInRange(int b) {
  return b >= 0 && b <= 7;
}

std::string Sgr(std::string_view parameters) {
  std::string s = "\x1b[";
  s += parameters;
  s += 'm';
  return s;
}

void TakeInterpreterColours(Terminal& t) {
  t.out.LocalFg = t.out.CurrentFg;
  t.out.LocalBg = t.out.CurrentBg;
}

// Where the caller's screen is drawn locally.
platform::Console& Mirror(Terminal& t) {
  return t.settings.LocalScreenOff ? t.offscreen : t.console;
}

// With the local screen off the console's cursor follows the screen drawn off
// screen, so cursor positions stay in step with the caller's.
void FollowOffscreen(Terminal& t) {
  if (t.settings.LocalScreenOff) t.console.GotoXY(t.offscreen.WhereX(), t.offscreen.WhereY());
}

// One byte onto the local mirror of the caller's screen.
void DrawLocal(Terminal& t, platform::Console& mirror, uint8_t c) {
  if (t.out.LocalAnsi) {
    t.interp.InterpretChar(mirror, c, t.out.CurrentFg, t.out.CurrentBg);
    TakeInterpreterColours(t);
  } else {
    mirror.Write(c);
  }
}

// Draws s locally and returns what an ANSI caller is to be sent for it.
std::string DrawAndMend(Terminal& t, std::string_view s, LocalInterpreter::Entry entry) {
  platform::Console& mirror = Mirror(t);
  LocalInterpreter& interp = t.interp;
  uint8_t& fg = t.out.CurrentFg;
  uint8_t& bg = t.out.CurrentBg;
  // Bytes through the one-character entry move the console's cursor one at
  // a time, as WriteChars does.
  const bool follow = entry == LocalInterpreter::Entry::kChar && t.settings.LocalScreenOff;
  std::string out;
  out.reserve(s.size() + 8);
  VtMend mend(mirror, out);
  while (!s.empty()) {
    const VtMend::Cursor before{mirror.CursorColumn(), mirror.CursorRow()};
    const Effect e = interp.Step(mirror, s, entry, fg, bg);
    mend.Take(s.substr(0, e.length), e, before);
    s.remove_prefix(e.length);
    if (follow) FollowOffscreen(t);
  }
  mend.Flush();
  TakeInterpreterColours(t);
  FollowOffscreen(t);
  return out;
}

// Only while the local screen interprets what the caller is sent does it
// show the caller's screen; otherwise it shows the raw bytes.
bool MendsForCaller(const Terminal& t) {
  return !t.settings.LocalMode && t.IsAnsi() && t.out.LocalAnsi;
}

void WriteLocalText(Terminal& t, std::string_view s) {
  platform::Console& mirror = Mirror(t);
  if (t.out.LocalAnsi) {
    t.interp.InterpretText(mirror, s, t.out.CurrentFg, t.out.CurrentBg);
    TakeInterpreterColours(t);
  } else {
    mirror.Write(s);
  }
  FollowOffscreen(t);
}

}  // namespace

CharClass CharacterClass(uint8_t c) {
  if (c == 10 || c == 13 || c == 32) return CharClass::kNone;
  if (c >= 'A' && c <= 'Z') return CharClass::kUpper;
  // The ranges above 127 are accented small letters in code page 437; capitals up there, such as
  // 142, end as kOther.
  if ((c >= 'a' && c <= 'z') || (c >= 129 && c <= 141) || (c >= 147 && c <= 152) ||
      (c >= 160 && c <= 164))
    return CharClass::kLower;
  if (c >= '0' && c <= '9') return CharClass::kDigit;
  if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
      (c >= 123 && c <= 126))
    return CharClass::kPunctuation;
  return CharClass::kOther;
}

int ClassColour(const std::array<uint8_t, 5>& class_colours, uint8_t c) {
  const CharClass cls = CharacterClass(c);
  // kNone is 5, one past the end of the array, so it must leave before the index; the other
  // classes stand in the array's order.
  if (cls == CharClass::kNone) return -1;
  return class_colours[static_cast<size_t>(cls)];
}

void SendRemote(Terminal& t, std::string_view text) {
  if (!t.port.ComCarrier()) CarrierLost(t);
  t.port.ComSendText(text);
}

void WriteChar(Terminal& t, uint8_t c) {
  if (MendsForCaller(t)) {
    const std::string out = DrawAndMend(t, std::string_view(reinterpret_cast<const char*>(&c), 1),
                                        LocalInterpreter::Entry::kChar);
    if (out.size() == 1) {
      t.port.ComSend(c);
    } else {
      t.port.ComSendText(out);
    }
    return;
  }
  if (!t.settings.LocalMode) t.port.ComSend(c);
  platform::Console& mirror = Mirror(t);
  DrawLocal(t, mirror, c);
  FollowOffscreen(t);
}

void WriteChars(Terminal& t, std::string_view s) {
  if (MendsForCaller(t)) {
    t.port.ComSendText(DrawAndMend(t, s, LocalInterpreter::Entry::kChar));
    return;
  }
  if (!t.settings.LocalMode) t.port.ComSendText(s);
  if (t.settings.LocalScreenOff) {
    // The console's cursor follows the off-screen one after every byte, and
    // a position outside the console's window leaves it where it was.
    for (char ch : s) {
      if (t.out.LocalAnsi) {
        t.interp.InterpretChar(t.offscreen, static_cast<uint8_t>(ch), t.out.CurrentFg,
                               t.out.CurrentBg);
        TakeInterpreterColours(t);
      } else {
        t.offscreen.Write(static_cast<uint8_t>(ch));
      }
      FollowOffscreen(t);
    }
    return;
  }
  if (t.out.LocalAnsi) {
    t.interp.InterpretChars(t.console, s, t.out.CurrentFg, t.out.CurrentBg);
    TakeInterpreterColours(t);
  } else {
    t.console.Write(s);
  }
}

void WriteText(Terminal& t, std::string_view s) {
  if (MendsForCaller(t)) {
    if (!t.port.ComCarrier()) CarrierLost(t);
    t.port.ComSendText(DrawAndMend(t, s, LocalInterpreter::Entry::kText));
    return;
  }
  if (!t.settings.LocalMode) SendRemote(t, s);
  WriteLocalText(t, s);
}

void WriteLine(Terminal& t, std::string_view s) {
  std::string line(s);
  line += "\r\n";
  if (MendsForCaller(t)) {
    WriteText(t, line);
    return;
  }
  if (!t.settings.LocalMode) SendRemote(t, line);
  if (t.out.LocalAnsi) {
    WriteLocalText(t, line);
  } else {
    Mirror(t).Write(s);
    Mirror(t).LineBreak();
    FollowOffscreen(t);
  }
}

void ClearScreen(Terminal& t) {
  // A VT-style terminal leaves the cursor where it was on ESC[2J; the home
  // after it puts the caller's cursor where an ANSI.SYS terminal's goes.
  if (!t.settings.LocalMode) SendRemote(t, t.IsAnsi() ? "\x1b[2J\x1b[H" : "\x0C");
  if (t.settings.LocalScreenOff) {
    SetLocalForeground(t, t.out.DefaultFg);
    SetLocalBackground(t, t.out.DefaultBg);
  }
  if (t.out.LocalAnsi) Mirror(t).ClrScr();
  if (t.settings.LocalScreenOff) ShowScreenOffNotice(t);
}

void ClearToEndOfLine(Terminal& t) {
  // A plain terminal would print the sequence as text; its lines are only
  // ever written forward, so there is nothing to clear.
  if (!t.settings.LocalMode && t.IsAnsi()) SendRemote(t, "\x1b[K");
  if (t.settings.LocalScreenOff) t.offscreen.ClrEol();
  t.console.ClrEol();
}

// The column comes first here but the row first in the sequence: column 2, row 24 is sent as
// "24;2f". A plain terminal cannot be steered, so it gets two line ends instead, one from the text
// and one from WriteLine.
void MoveCursor(Terminal& t, int col, int row) {
  if (!t.IsAnsi()) {
    WriteLine(t, "\r\n");
    return;
  }
  t.console.GotoXY(col, row);
  if (t.settings.LocalScreenOff) t.offscreen.GotoXY(col, row);
  if (!t.settings.LocalMode) {
    SendRemote(t, "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f");
  }
}

void SetForeground(Terminal& t, int c) {
  if (!ForegroundInRange(c) || c == t.out.CurrentFg || !t.IsAnsi()) return;
  if (!t.settings.LocalScreenOff) SetLocalForeground(t, c);
  if (!t.settings.LocalMode) {
    // Grey on black is the state a reset leaves, so the bare reset serves whatever the old group
    // was.
    if (c == 7 && t.out.CurrentBg == 0) {
      SendRemote(t, "\x1b[0m");
    } else {
      // CurrentFg must still hold the old colour here. Going from 14 to 3 on background 1, the
      // prefix is "0;" and the parameters become "0;36;44".
      const std::string_view prefix = GroupPrefix(GroupOf(c), GroupOf(t.out.CurrentFg));
      std::string parameters(prefix);
      parameters += std::to_string(AnsiForegroundCode(static_cast<uint8_t>(c)));
      if (IsResetPrefix(prefix) && t.out.CurrentBg != 0) {
        // The reset has cleared the background too, so it is given again.
        parameters += ';';
        parameters += std::to_string(AnsiBackgroundCode(t.out.CurrentBg));
      }
      SendRemote(t, Sgr(parameters));
    }
  }
  t.out.CurrentFg = static_cast<uint8_t>(c);
  t.out.LocalFg = static_cast<uint16_t>(c);
}

void SetBackground(Terminal& t, int b) {
  if (!BackgroundInRange(b) || b == t.out.CurrentBg || !t.IsAnsi()) return;
  if (!t.settings.LocalScreenOff) SetLocalBackground(t, b);
  t.out.CurrentBg = static_cast<uint8_t>(b);
  t.out.LocalBg = static_cast<uint16_t>(b);
  if (t.settings.LocalMode) return;
  if (t.out.CurrentFg == 7 && b == 0) {
    SendRemote(t, "\x1b[0m");
  } else {
    // Bright or blinking attributes stay as they are on the remote side.
    SendRemote(t, Sgr(std::to_string(AnsiBackgroundCode(static_cast<uint8_t>(b)))));
  }
}

// When one colour differs, its own setter does the work. Two changes go out as one sequence, so 7
// on 0 to 15 on 1 sends "1;37;44".
void SetColours(Terminal& t, int c, int b) {
  if (!ForegroundInRange(c) || !BackgroundInRange(b) || !t.IsAnsi()) return;
  const bool fg_differs = c != t.out.CurrentFg;
  const bool bg_differs = b != t.out.CurrentBg;
  if (!fg_differs && !bg_differs) return;
  if (!fg_differs) {
    SetBackground(t, b);
    return;
  }
  if (!bg_differs) {
    SetForeground(t, c);
    return;
  }
  if (!t.settings.LocalScreenOff) {
    SetLocalForeground(t, c);
    SetLocalBackground(t, b);
  }
  if (!t.settings.LocalMode) {
    if (c == 7 && b == 0) {
      SendRemote(t, "\x1b[0m");
    } else {
      const std::string_view prefix = GroupPrefix(GroupOf(c), GroupOf(t.out.CurrentFg));
      std::string parameters(prefix);
      parameters += std::to_string(AnsiForegroundCode(static_cast<uint8_t>(c)));
      // Black is left out only after a reset, which already gives it: 14 on 1 to 3 on 0 sends
      // "0;36". Without a reset it must be named, as in "1;33;40" for 7 on 1 to 14 on 0.
      if (!(IsResetPrefix(prefix) && b == 0)) {
        parameters += ';';
        parameters += std::to_string(AnsiBackgroundCode(static_cast<uint8_t>(b)));
      }
      SendRemote(t, Sgr(parameters));
    }
  }
  t.out.CurrentFg = static_cast<uint8_t>(c);
  t.out.CurrentBg = static_cast<uint8_t>(b);
  t.out.LocalFg = static_cast<uint16_t>(c);
  t.out.LocalBg = static_cast<uint16_t>(b);
}

void SetLocalForeground(Terminal& t, int c) {
  t.console.TextColor(c);
  t.out.LocalFg = static_cast<uint16_t>(c);
}

void SetLocalBackground(Terminal& t, int b) {
  t.console.TextBackground(b);
  t.out.LocalBg = static_cast<uint16_t>(b);
}

void ShowScreenOffNotice(Terminal& t) {
  SeedRandomFromTimeOfDay(t);
  // Straight to the console: the colours the caller is shown stay recorded.
  t.console.TextColor(static_cast<int>(1 + t.random.Next(15)));
  t.console.TextBackground(platform::colour::kBlack);
  t.console.ClrScr();
  const int x = static_cast<int>(1 + t.random.Next(52));
  const int y = static_cast<int>(1 + t.random.Next(22));
  t.console.GotoXY(x + 8, y);
  t.console.Write("DezEvoz v");
  t.console.Write(DoorVersion);
  t.console.GotoXY(x, y + 2);
  t.console.Write("Local screen mode turned off.");
  t.console.GotoXY(1, 1);
}

void WriteClassColoured(Terminal& t, std::string_view s) {
  if (!t.IsAnsi()) {
    WriteText(t, s);
    return;
  }
  SetBackground(t, platform::colour::kBlack);
  for (char ch : s) {
    const auto c = static_cast<uint8_t>(ch);
    const int colour = ClassColour(t.settings.ClassColours, c);
    if (colour >= 0 && colour != t.out.CurrentFg) SetForeground(t, colour);
    WriteChar(t, c);
  }
}

// The result is exactly width characters long: at width 4 "abcdef" is cut to "abcd" and "ab" gains
// two blanks.
std::string PadRight(std::string_view s, size_t width) {
  std::string padded(s.substr(0, width));
  padded.resize(width, ' ');
  return padded;
}

std::string NumberText(int32_t n) {
  return std::to_string(n);
}

std::string UpperText(std::string_view s) {
  std::string upper(s);
  for (char& ch : upper) {
    // Only a to z change; the accented bytes that CharacterClass counts as lower case stay as they
    // are.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return upper;
}

void CarrierLost(Terminal& t) {
  // Nobody takes what is left for the line, or nobody for long: the end
  // must not wait a stall out for it.
  t.port.ComEndQuickly();
  t.console.LineBreak();
  t.console.Write("Carrier dropped, returning to BBS...");
  t.console.LineBreak();
  if (t.hooks != nullptr) {
    t.hooks->LogWrite("Lost carrier.");
    t.hooks->DoorShutdown();
  }
  // A terminal without a door above it still must not carry on.
  throw platform::ProgramExit{0};
}

}  // namespace term
