// SPDX-License-Identifier: MIT
#include "term/output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/program.h"
#include "term/terminal_state.h"

namespace term {

namespace {

constexpr uint8_t kAnsiForeground[8] = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr uint8_t kAnsiBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};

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

// Where a VT-style terminal (xterm, PuTTY, the Linux console, tmux) parts
// from the ANSI.SYS rules the local screen follows, the caller is sent, after
// the byte that parted them, what brings a VT terminal to the local screen's
// state and leaves an ANSI.SYS terminal as it is. Every byte the door meant
// to send is still sent, in order; only a tab inside a sequence is sent as
// the blanks the local screen drew for it.
class VtMend {
 public:
  VtMend(const Terminal& t, const platform::Console& mirror, uint8_t c)
      : t_(t),
        mirror_(mirror),
        c_(c),
        in_escape_(t.out.LocalAnsi && t.interp.InEscape),
        after_esc_(in_escape_ && t.interp.AfterEsc),
        wraps_(mirror.WrapCount()),
        clears_(mirror.ClearCount()),
        col_(mirror.CursorColumn()),
        row_(mirror.CursorRow()) {
    // Only a byte other than a digit or ";" can end the sequence and
    // have it read.
    if (in_escape_ && !after_esc_ && (c < '0' || c > ';')) sequence_ = t.interp.EscapeBuffer;
  }

  // The byte as sent, then the mend; call once the byte is drawn locally.
  void Append(std::string& out) const {
    if (c_ == kTab && t_.out.LocalAnsi && !Wrapped() && mirror_.CursorRow() == row_) {
      // The local screen draws blanks up to a column one short of a VT
      // terminal's tab stop, which moves over the cells and leaves them.
      // Outside a sequence the tab is sent, then the cursor is brought back
      // and the blanks drawn; inside one, only the blanks keep it whole.
      if (!in_escape_) {
        out.push_back(static_cast<char>(c_));
        out += "\x1b[" + std::to_string(row_ - mirror_.WindowTop() + 1) + ";" +
               std::to_string(col_) + "H";
      }
      out.append(static_cast<size_t>(mirror_.CursorColumn() - col_), ' ');
      return;
    }
    out.push_back(static_cast<char>(c_));
    if (mirror_.ClearCount() != clears_) {
      // ESC[2J clears a VT screen but leaves the cursor where it was; a form
      // feed, or another sequence the local screen takes for a clear, does
      // not clear it at all.
      // Only a lone 2 clears the whole of a VT screen.
      if (c_ == 'J' && sequence_ == "[2") {
        out += "\x1b[H";
      } else {
        out += "\x1b[2J\x1b[H";
        Colours(out);
      }
      return;
    }
    if (CarriedOut() && c_ == 'J') {
      // The local screen took the numbers for colours; a VT terminal erased
      // part of the screen, which is drawn again.
      Repaint(out, 1, mirror_.WindowBottom() - mirror_.WindowTop() + 1);
      return;
    }
    if (CarriedOut() && c_ == 'K' && PlainSequence() && !Numbers().empty() && Numbers()[0] != 0) {
      // The local screen clears to the end of the row whatever the number;
      // a VT terminal clears the start or the whole of it.
      Repaint(out, mirror_.WhereY(), mirror_.WhereY());
      return;
    }
    if (Wrapped()) {
      if (row_ == mirror_.WindowBottom()) {
        // The local screen scrolled at once; a VT terminal scrolls when
        // the next glyph comes, here a blank taken back at once.
        out += " \b";
      } else {
        Position(out);
      }
      return;
    }
    if (after_esc_ && c_ != '[' && c_ != 27 && c_ != 12 && c_ != kTab) {
      // ESC and a byte other than "[": the local screen shows the ESC's glyph
      // and drops the byte, a VT terminal takes the pair as a command.
      Position(out);
      return;
    }
    if (CarriedOut()) {
      if (!PlainSequence()) {
        // More than numbers: the local screen read the sequence as a whole,
        // a VT terminal ended it sooner or acted on what was in it.
        Position(out);
        if (c_ == 'm' || c_ == 'J') Colours(out);
        return;
      }
      if (c_ == 'm' && !PlainColours()) {
        // Numbers the two read differently (none, 2, 22, 39, ...).
        Colours(out);
        return;
      }
      if (c_ == 'k') {
        // The local screen takes a lower-case k for ESC[K; a VT terminal
        // moves up a row on it, if it knows it at all.
        Position(out);
        out += "\x1b[K";
        return;
      }
      if (CursorSequenceParted()) Position(out);
      return;
    }
    if (c_ == kTab || (!in_escape_ && IsGlyphControl(c_))) Position(out);
  }

 private:
  static constexpr uint8_t kTab = 9;

  // A control byte the local screen shows as a glyph; a VT terminal draws
  // nothing for it (and moves nowhere).
  static bool IsGlyphControl(uint8_t c) {
    return (c < 0x20 && c != '\r' && c != '\n' && c != '\b' && c != '\a' && c != 27 && c != 12) ||
           c == 0x7F;
  }
  bool Wrapped() const { return mirror_.WrapCount() != wraps_; }
  // The byte ended a control sequence and the local screen carried it out.
  bool CarriedOut() const {
    return in_escape_ && !after_esc_ && !t_.interp.InEscape && t_.interp.EscapeBuffer.empty();
  }
  // "[" and numbers: a sequence both kinds of terminal read alike.
  bool PlainSequence() const {
    if (sequence_.empty() || sequence_[0] != '[') return false;
    for (size_t i = 1; i < sequence_.size(); ++i) {
      const char ch = sequence_[i];
      if ((ch < '0' || ch > '9') && ch != ';') return false;
    }
    return true;
  }
  // Colour numbers with one meaning on both: 0, 1, 5, 30-37, 40-47, each
  // of at most two digits, none left empty.
  bool PlainColours() const {
    if (sequence_.size() < 2) return false;
    size_t pos = 1;
    while (pos <= sequence_.size()) {
      const size_t end = std::min(sequence_.find(';', pos), sequence_.size());
      const std::string_view n(sequence_.data() + pos, end - pos);
      if (n.empty() || n.size() > 2) return false;
      const int v = n.size() == 1 ? n[0] - '0' : (n[0] - '0') * 10 + (n[1] - '0');
      if (!(v == 0 || v == 1 || v == 5 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47)))
        return false;
      pos = end + 1;
    }
    return true;
  }
  // The numbers of a plain sequence; an empty one is 0.
  std::vector<int> Numbers() const {
    std::vector<int> numbers(1, 0);
    for (size_t i = 1; i < sequence_.size(); ++i) {
      if (sequence_[i] == ';') {
        numbers.push_back(0);
      } else if (numbers.back() < 10000) {
        numbers.back() = numbers.back() * 10 + (sequence_[i] - '0');
      }
    }
    return numbers;
  }
  // Where a cursor sequence leaves the cursor apart from the local screen:
  // a VT terminal moves at least one step, clamps a move past the edge
  // (which the local screen ignores), reads every digit of a number, and
  // may not know the restore of a saved position.
  bool CursorSequenceParted() const {
    const std::vector<int> n = Numbers();
    const int step = std::max(1, n[0]);
    const int rows = mirror_.WindowBottom() - mirror_.WindowTop() + 1;
    int col = col_, row = row_ - mirror_.WindowTop() + 1;
    switch (c_) {
      case 'A':
        row = std::max(1, row - step);
        break;
      case 'B':
        row = std::min(rows, row + step);
        break;
      case 'C':
        col = std::min(platform::Console::kColumns, col + step);
        break;
      case 'D':
        col = std::max(1, col - step);
        break;
      case 'H':
      case 'f':
        row = std::clamp(n[0], 1, rows);
        col = std::clamp(n.size() > 1 ? n[1] : 1, 1, platform::Console::kColumns);
        break;
      case 'u':
        return true;
      default:
        return false;
    }
    return col != mirror_.CursorColumn() || row != mirror_.WhereY();
  }
  void Position(std::string& out) const {
    // The caller's rows are the rows of the window the door draws in.
    out +=
        "\x1b[" + std::to_string(mirror_.WhereY()) + ";" + std::to_string(mirror_.WhereX()) + "H";
  }
  // Rows from..to of the window as the local screen holds them, then its
  // cursor and colours. A cell holding a control byte's glyph is stepped
  // over: a VT terminal has no glyph for it.
  void Repaint(std::string& out, int from, int to) const {
    int shown_attr = -1;
    for (int row = from; row <= to; ++row) {
      out += "\x1b[" + std::to_string(row) + ";1H";
      for (int col = 1; col <= platform::Console::kColumns; ++col) {
        const platform::Cell& cell = mirror_.At(col, mirror_.WindowTop() + row - 1);
        if (cell.attr != shown_attr) {
          ColoursOf(out, cell.attr);
          shown_attr = cell.attr;
        }
        if (cell.ch < 0x20 || cell.ch == 0x7F) {
          out += "\x1b[C";
        } else {
          out.push_back(static_cast<char>(cell.ch));
        }
      }
    }
    Position(out);
    Colours(out);
  }
  // The local screen's colours, stated in full.
  // The terminal's bold is what the local screen calls bold, so that the
  // colour sequences after this one brighten alike; a bright colour the
  // local screen reached otherwise is sent as a bright colour of its own.
  void Colours(std::string& out) const {
    ColoursOf(out, mirror_.TextAttr(), !t_.out.LocalAnsi || t_.interp.Bold);
  }
  static void ColoursOf(std::string& out, uint8_t attr, bool bold = true) {
    const bool bright = (attr & 0x08) != 0;
    out += "\x1b[0";
    if (bright && bold) out += ";1";
    if (attr & 0x80) out += ";5";
    out += ";" + std::to_string(AnsiForegroundCode(attr & 7) + (bright && !bold ? 60 : 0));
    out += ";" + std::to_string(AnsiBackgroundCode((attr >> 4) & 7)) + "m";
  }

  const Terminal& t_;
  const platform::Console& mirror_;
  uint8_t c_;
  bool in_escape_;
  bool after_esc_;
  uint64_t wraps_, clears_;
  int col_, row_;
  std::string sequence_;
};

// One byte onto the local mirror of the caller's screen.
void DrawLocal(Terminal& t, platform::Console& mirror, uint8_t c, bool string_entry) {
  if (t.out.LocalAnsi) {
    if (string_entry) {
      const char ch = static_cast<char>(c);
      t.interp.InterpretText(mirror, std::string_view(&ch, 1), t.out.CurrentFg, t.out.CurrentBg);
    } else {
      t.interp.InterpretChar(mirror, c, t.out.CurrentFg, t.out.CurrentBg);
    }
    TakeInterpreterColours(t);
  } else {
    mirror.Write(c);
  }
}

// The length of a colour sequence at the start of s that both kinds of
// terminal read alike: ESC[, numbers 0, 1, 5, 30-37 or 40-47 of one or two
// digits, and m. 0 for anything else, or a sequence that does not end in s.
size_t PlainColourSequence(std::string_view s) {
  // Far inside the local screen's sequence buffer.
  constexpr size_t kLongest = 32;
  if (s.size() < 4 || s[0] != '\x1b' || s[1] != '[') return 0;
  size_t i = 2;
  while (i < s.size() && i < kLongest) {
    const size_t start = i;
    int v = 0;
    while (i < s.size() && i - start < 3 && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    if (i == start || i - start > 2) return 0;
    if (!(v == 0 || v == 1 || v == 5 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47))) return 0;
    if (i >= s.size()) return 0;
    if (s[i] == 'm') return i + 1;
    if (s[i++] != ';') return 0;
  }
  return 0;
}

// How many bytes from the start of s both kinds of terminal draw alike
// without a mend: glyphs outside a sequence that end before column 80, where
// the two part, and the colour sequences between them that both read alike.
size_t PlainRun(const Terminal& t, const platform::Console& mirror, std::string_view s) {
  if (t.interp.InEscape) return 0;
  // A sequence cut short by a CR is taken up again by the next one.
  const bool sequences = t.out.LocalAnsi && t.interp.EscapeBuffer.empty();
  auto room = static_cast<size_t>(platform::Console::kColumns - mirror.CursorColumn());
  size_t n = 0;
  while (n < s.size()) {
    const auto c = static_cast<uint8_t>(s[n]);
    if (c == 0x1B && sequences) {
      const size_t sequence = PlainColourSequence(s.substr(n));
      if (sequence == 0) break;
      n += sequence;
      continue;
    }
    if (c < 0x20 || c == 0x7F || room == 0) break;
    ++n;
    --room;
  }
  return n;
}

// Draws s locally and returns what an ANSI caller is to be sent for it.
std::string DrawAndMend(Terminal& t, std::string_view s, bool string_entry) {
  platform::Console& mirror = Mirror(t);
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    const size_t run = PlainRun(t, mirror, s.substr(i));
    if (run != 0) {
      const std::string_view run_text = s.substr(i, run);
      if (t.out.LocalAnsi) {
        if (string_entry) {
          t.interp.InterpretText(mirror, run_text, t.out.CurrentFg, t.out.CurrentBg);
        } else {
          t.interp.InterpretChars(mirror, run_text, t.out.CurrentFg, t.out.CurrentBg);
        }
        TakeInterpreterColours(t);
      } else {
        mirror.Write(run_text);
      }
      out.append(run_text);
      i += run;
    } else {
      const auto c = static_cast<uint8_t>(s[i++]);
      const VtMend mend(t, mirror, c);
      DrawLocal(t, mirror, c, string_entry);
      mend.Append(out);
    }
    // Bytes through the one-character entry move the console's cursor one
    // at a time, as WriteChars does.
    if (!string_entry) FollowOffscreen(t);
  }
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
  if (cls == CharClass::kNone) return -1;
  return class_colours[static_cast<size_t>(cls)];
}

uint8_t AnsiForegroundCode(uint8_t pc_colour) {
  return kAnsiForeground[pc_colour & 7];
}
uint8_t AnsiBackgroundCode(uint8_t pc_colour) {
  return kAnsiBackground[pc_colour & 7];
}

void SendRemote(Terminal& t, std::string_view text) {
  if (!t.port.ComCarrier()) CarrierLost(t);
  t.port.ComSendText(text);
}

void WriteChar(Terminal& t, uint8_t c) {
  if (MendsForCaller(t)) {
    const std::string out =
        DrawAndMend(t, std::string_view(reinterpret_cast<const char*>(&c), 1), false);
    if (out.size() == 1) {
      t.port.ComSend(c);
    } else {
      t.port.ComSendText(out);
    }
    return;
  }
  if (!t.settings.LocalMode) t.port.ComSend(c);
  platform::Console& mirror = Mirror(t);
  DrawLocal(t, mirror, c, false);
  FollowOffscreen(t);
}

void WriteChars(Terminal& t, std::string_view s) {
  if (MendsForCaller(t)) {
    t.port.ComSendText(DrawAndMend(t, s, false));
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
    t.port.ComSendText(DrawAndMend(t, s, true));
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
    if (c == 7 && t.out.CurrentBg == 0) {
      SendRemote(t, "\x1b[0m");
    } else {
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
  const platform::DateTime now = t.clock.Now();
  t.random.Seed(static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                                      now.hundredths));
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
