#include "term/interpreter.h"

namespace term {

namespace {

// The buffer is a 255-character string: what arrives beyond that is dropped,
// so a runaway sequence from a display file cannot eat the memory.
constexpr size_t kEscapeBufferCapacity = 255;

constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kCr = 13;
constexpr uint8_t kCtrlN = 14;
constexpr uint8_t kBlinkBit = 128;

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

bool EndsSequence(uint8_t c, bool string_entry) {
  switch (c) {
    case kCtrlN:
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'J':
    case 'K':
    case 'f':
    case 'k':
    case 'm':
    case 's':
    case 'u':
      return true;
    case 'n':
      // Only the one-character entry knows the status request; through the
      // string entry it runs on to the next end character.
      return !string_entry;
    default:
      return false;
  }
}

// A number is one digit and the one right after it, if any: a third digit
// starts the next number. width receives how many digits were read (0 when
// there is no digit at pos).
int NumberAt(const std::string& buffer, size_t pos, size_t& width) {
  width = 0;
  if (pos >= buffer.size() || !IsDigit(static_cast<uint8_t>(buffer[pos]))) return 0;
  int n = buffer[pos] - '0';
  width = 1;
  if (pos + 1 < buffer.size() && IsDigit(static_cast<uint8_t>(buffer[pos + 1]))) {
    n = n * 10 + (buffer[pos + 1] - '0');
    width = 2;
  }
  return n;
}

uint8_t Brightened(uint8_t index, bool blink) {
  return static_cast<uint8_t>(BrightColourMap[index & 7] + (blink ? kBlinkBit : 0));
}

uint8_t Plain(uint8_t index, bool blink) {
  return static_cast<uint8_t>(NormalColourMap[index & 7] + (blink ? kBlinkBit : 0));
}

}  // namespace

void LocalInterpreter::InterpretChar(platform::Console& console, uint8_t c, uint8_t& fg,
                                     uint8_t& bg) {
  Step(console, c, fg, bg, false);
}

void LocalInterpreter::InterpretText(platform::Console& console, std::string_view s, uint8_t& fg,
                                     uint8_t& bg) {
  for (char ch : s) Step(console, static_cast<uint8_t>(ch), fg, bg, true);
}

void LocalInterpreter::ResetInterpreter() {
  InEscape = false;
  EscapeBuffer.clear();
  Bold = false;
  Blink = false;
}

void LocalInterpreter::Step(platform::Console& console, uint8_t c, uint8_t& fg, uint8_t& bg,
                            bool string_entry) {
  // Form feed, tab and ESC act at once, even in the middle of a sequence.
  if (c == kFormFeed) {
    console.ClrScr();
    return;
  }
  if (c == kTab) {
    do {
      console.Write(' ');
    } while (console.WhereX() % 8 != 0);
    return;
  }
  if (c == kEsc) {
    // A second ESC starts over but keeps what was collected.
    InEscape = true;
    AfterEsc = true;
    return;
  }
  if (!InEscape) {
    console.Write(c);
    return;
  }
  if (AfterEsc && c != '[') {
    // Not a control sequence: the ESC shows as its glyph, the character after
    // it is lost.
    Bold = false;
    Blink = false;
    InEscape = false;
    EscapeBuffer.clear();
    console.Write(kEsc);
    return;
  }
  AfterEsc = false;
  if (EscapeBuffer.size() < kEscapeBufferCapacity) EscapeBuffer.push_back(static_cast<char>(c));
  if (c == kCr) {
    // The sequence is suspended, not dropped: the next one is appended to it.
    InEscape = false;
    return;
  }
  if (EndsSequence(c, string_entry)) {
    InEscape = false;
    CarryOut(console, fg, bg);
    EscapeBuffer.clear();
  }
}

void LocalInterpreter::CarryOut(platform::Console& console, uint8_t& fg, uint8_t& bg) {
  const std::string& buf = EscapeBuffer;
  const auto command = static_cast<uint8_t>(buf.back());
  const int col = console.WhereX();
  const int row = console.WhereY();

  // The count of a cursor move sits right after the "["; none means 1.
  size_t width = 0;
  int count = NumberAt(buf, 1, width);
  if (width == 0) count = 1;

  switch (command) {
    case 'm':
    case 'J': {
      auto set_fg = [&](uint8_t v) {
        AttrFg = v;
        console.TextColor(AttrFg);
      };
      auto set_bg = [&](uint8_t v) {
        AttrBg = v;
        console.TextBackground(AttrBg);
      };
      size_t pos = 1;
      while (pos < buf.size()) {
        size_t digits = 0;
        const int p = NumberAt(buf, pos, digits);
        if (digits == 0) {
          ++pos;
          continue;
        }
        pos += digits;
        if (p == 0) {
          ResetSeen = true;
          AnyParam = true;
          Bold = false;
          Blink = false;
        } else if (p == 1) {
          Bold = true;
        } else if (p == 2) {
          console.ClrScr();
          AnyParam = true;
        } else if (p == 5) {
          Blink = true;
          AnyParam = true;
        } else if (p >= 30 && p <= 37) {
          AnyParam = true;
          FgInSequence = true;
          AnsiFgIndex = static_cast<uint8_t>(p - 30);
          set_fg(Bold ? Brightened(AnsiFgIndex, Blink) : Plain(AnsiFgIndex, Blink));
          FgSet = true;
        } else if (p >= 40 && p <= 47) {
          AnyParam = true;
          set_bg(NormalColourMap[p - 40]);
          BgSet = true;
        }
      }

      if (ResetSeen) {
        if (!FgSet && !BgSet) {
          AnsiFgIndex = 7;
          set_fg(7);
          set_bg(0);
        }
        if (BgSet && !FgSet) {
          AnsiFgIndex = 7;
          set_fg(7);
        }
        if (Bold && !FgSet) set_fg(Brightened(AnsiFgIndex, false));
        if (Blink && !FgSet) set_fg(Plain(AnsiFgIndex, true));
        if (Blink && Bold && !FgSet) set_fg(Brightened(AnsiFgIndex, true));
        if (FgSet && !BgSet) set_bg(0);
      }
      // A sequence without a colour of its own brightens the current one.
      if (!AnyParam) set_fg(Brightened(AnsiFgIndex, false));
      if (Bold && !FgInSequence) set_fg(Brightened(AnsiFgIndex, false));
      if (Blink && Bold) set_fg(Brightened(AnsiFgIndex, true));
      if (Blink && !Bold) set_fg(Plain(AnsiFgIndex, true));
      ResetSeen = false;
      AnyParam = false;
      FgInSequence = false;
      FgSet = false;
      BgSet = false;
      fg = AttrFg;
      bg = AttrBg;
      break;
    }
    case 'K':
    case 'k':
      console.ClrEol();
      break;
    case 's':
      SavedColumn = static_cast<uint8_t>(col);
      SavedRow = static_cast<uint8_t>(row);
      break;
    case 'u':
      console.GotoXY(SavedColumn, SavedRow);
      break;
    case 'A':
      if (row - count >= 1) console.GotoXY(col, row - count);
      break;
    case 'B':
      if (row + count <= platform::Console::kRows) console.GotoXY(col, row + count);
      break;
    case 'C':
      if (col + count <= platform::Console::kColumns) console.GotoXY(col + count, row);
      break;
    case 'D':
      if (col - count >= 1) console.GotoXY(col - count, row);
      break;
    case 'H':
    case 'f': {
      // The column is read right after the row and one separator, wherever
      // that falls; the console ignores a position outside the window.
      const int goto_row = count;
      const size_t col_pos = width == 2 ? 4 : 3;
      int goto_col = 1;
      if (col_pos < buf.size() - 1) {
        size_t col_width = 0;
        const int n = NumberAt(buf, col_pos, col_width);
        if (col_width != 0) goto_col = n;
      }
      console.GotoXY(goto_col, goto_row);
      break;
    }
    default:
      // Anything the repertoire lacks is shown as text.
      console.Write(buf);
      console.LineBreak();
      break;
  }
}

}  // namespace term
