// SPDX-License-Identifier: MIT
#include "term/interpreter.h"

#include <algorithm>
#include <array>

#include "platform/colour.h"

namespace term {

namespace colour = platform::colour;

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
// The ANSI colour index of white (30 + 7 and 40 + 7), shown as light grey.
constexpr uint8_t kAnsiWhite = 7;

constexpr bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

constexpr bool EndsSequence(uint8_t c, bool string_entry) {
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
int NumberAt(std::string_view buffer, size_t pos, size_t& width) {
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

// What a byte means to the bulk paths: whether it acts even in plain text
// (everything else outside a sequence is a glyph or a control byte for the
// console), suspends a sequence, or ends one through either entry.
enum ByteRole : uint8_t {
  kActsAtOnce = 1,
  kSuspends = 2,
  kEndsThroughChar = 4,
  kEndsThroughText = 8,
};

constexpr std::array<uint8_t, 256> kByteRoles = [] {
  std::array<uint8_t, 256> roles{};
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<uint8_t>(c);
    uint8_t role = 0;
    if (b == kFormFeed || b == kTab || b == kEsc) role |= kActsAtOnce;
    if (b == kCr) role |= kSuspends;
    if (EndsSequence(b, false)) role |= kEndsThroughChar;
    if (EndsSequence(b, true)) role |= kEndsThroughText;
    roles[static_cast<size_t>(c)] = role;
  }
  return roles;
}();

uint8_t RoleOf(char c) {
  return kByteRoles[static_cast<uint8_t>(c)];
}

}  // namespace

// What a sequence says, read once. Numbers are one or two digits: a third
// digit starts the next number.
struct LocalInterpreter::Parameters {
  // The number right after the "[": a cursor count or the row of a position.
  int first = 0;
  size_t first_width = 0;  // 0: no digit there
  // The column of a position: read right after the row and one separator,
  // wherever that falls, and only when it starts before the last character.
  int column = 0;
  bool has_column = false;
  // Every number from the "[" on, for the colours; a 255-character buffer
  // holds at most 128. Only the first count are set: clearing the rest would
  // cost more than reading the sequence.
  std::array<uint8_t, 128> numbers;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  size_t count = 0;

  // Reads what the command (the sequence's last character) looks at.
  Parameters(const std::string& buf, uint8_t command) {
    first = NumberAt(buf, 1, first_width);
    if (command == 'm' || command == 'J') ReadNumbers(buf);
    if (command != 'H' && command != 'f') return;
    const size_t col_pos = first_width == 2 ? 4 : 3;
    if (col_pos < buf.size() - 1) {
      size_t width = 0;
      const int n = NumberAt(buf, col_pos, width);
      if (width != 0) {
        column = n;
        has_column = true;
      }
    }
  }

  // Every character from the one after the "[" is a digit of a number or
  // passed over.
  void ReadNumbers(std::string_view buf) {
    auto digit = [](char c) { return static_cast<unsigned>(static_cast<uint8_t>(c) - '0'); };
    for (size_t pos = 1; pos < buf.size();) {
      unsigned n = digit(buf[pos++]);
      if (n > 9) continue;
      if (pos < buf.size() && digit(buf[pos]) <= 9) n = n * 10 + digit(buf[pos++]);
      if (count < numbers.size()) numbers[count++] = static_cast<uint8_t>(n);
    }
  }

  // A cursor move without a count moves by one.
  int Count() const { return first_width == 0 ? 1 : first; }
};

void LocalInterpreter::InterpretChar(platform::Console& console, uint8_t c, uint8_t& fg,
                                     uint8_t& bg) {
  Step(console, c, fg, bg, false);
}

void LocalInterpreter::InterpretChars(platform::Console& console, std::string_view s, uint8_t& fg,
                                      uint8_t& bg) {
  Interpret(console, s, fg, bg, false);
}

void LocalInterpreter::InterpretText(platform::Console& console, std::string_view s, uint8_t& fg,
                                     uint8_t& bg) {
  Interpret(console, s, fg, bg, true);
}

void LocalInterpreter::ResetInterpreter() {
  InEscape = false;
  EscapeBuffer.clear();
  Bold = false;
  Blink = false;
}

// Outside a sequence the glyphs up to the next byte below 32 go to the
// console in one piece, and inside one the bytes up to the next that ends or
// suspends it are collected in one piece: what each byte would do alone.
void LocalInterpreter::Interpret(platform::Console& console, std::string_view s, uint8_t& fg,
                                 uint8_t& bg, bool string_entry) {
  const uint8_t ends = string_entry ? kEndsThroughText : kEndsThroughChar;
  const uint8_t stops_collecting = kActsAtOnce | kSuspends | ends;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == static_cast<char>(kEsc) && i + 1 < s.size() && s[i + 1] == '[') {
      // The usual start of a sequence, as its two steps would take it.
      InEscape = true;
      AfterEsc = false;
      if (EscapeBuffer.size() < kEscapeBufferCapacity) EscapeBuffer.push_back('[');
      i += 2;
      continue;
    }
    if (!InEscape) {
      const size_t glyphs = console.WriteGlyphs(s.substr(i));
      if (glyphs != 0) {
        i += glyphs;
        continue;
      }
      // A byte below 32: one that acts, or one the console acts on.
      const auto c = static_cast<uint8_t>(s[i++]);
      if ((RoleOf(static_cast<char>(c)) & kActsAtOnce) != 0) {
        Step(console, c, fg, bg, string_entry);
      } else {
        console.Write(c);
      }
      continue;
    }
    size_t j = i;
    if (!AfterEsc) {
      while (j < s.size() && (RoleOf(s[j]) & stops_collecting) == 0) ++j;
      const size_t room =
          kEscapeBufferCapacity - std::min(EscapeBuffer.size(), kEscapeBufferCapacity);
      // With the character that ends it, when that is the next one: the
      // sequence is carried out here, as its last step would.
      const bool ended = j < s.size() && (RoleOf(s[j]) & ends) != 0;
      EscapeBuffer.append(s.substr(i, std::min(j - i + (ended ? 1 : 0), room)));
      if (ended) {
        InEscape = false;
        CarryOut(console, fg, bg);
        EscapeBuffer.clear();
        i = j + 1;
        continue;
      }
    }
    i = j;
    if (i < s.size()) Step(console, static_cast<uint8_t>(s[i++]), fg, bg, string_entry);
  }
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
  // The last character kept decides, even when a full buffer has dropped the
  // one that ended the sequence.
  const auto command = static_cast<uint8_t>(EscapeBuffer.back());
  const Parameters p(EscapeBuffer, command);
  switch (command) {
    case 'm':
    case 'J':
      SelectColours(console, p, fg, bg);
      break;
    case 'K':
    case 'k':
      console.ClrEol();
      break;
    case 's':
      SavedColumn = static_cast<uint8_t>(console.WhereX());
      SavedRow = static_cast<uint8_t>(console.WhereY());
      break;
    case 'u':
      console.GotoXY(SavedColumn, SavedRow);
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      MoveCursor(console, command, p);
      break;
    case 'H':
    case 'f':
      PlaceCursor(console, p);
      break;
    default:
      ShowAsText(console);
      break;
  }
}

void LocalInterpreter::SetFg(platform::Console& console, uint8_t colour) {
  AttrFg = colour;
  console.TextColor(AttrFg);
}

void LocalInterpreter::SetBg(platform::Console& console, uint8_t colour) {
  AttrBg = colour;
  console.TextBackground(AttrBg);
}

// "m" and "J" alike: each number in turn, then the rules that settle the
// colours; the result is handed back.
void LocalInterpreter::SelectColours(platform::Console& console, const Parameters& p, uint8_t& fg,
                                     uint8_t& bg) {
  for (size_t i = 0; i < p.count; ++i) TakeColourNumber(console, p.numbers[i]);
  SettleColours(console);
  ResetSeen = false;
  AnyParam = false;
  FgInSequence = false;
  FgSet = false;
  BgSet = false;
  fg = AttrFg;
  bg = AttrBg;
}

void LocalInterpreter::TakeColourNumber(platform::Console& console, int n) {
  switch (n) {
    case 0:
      ResetSeen = true;
      AnyParam = true;
      Bold = false;
      Blink = false;
      return;
    case 1:
      Bold = true;
      return;
    case 2:
      console.ClrScr();
      AnyParam = true;
      return;
    case 5:
      Blink = true;
      AnyParam = true;
      return;
    default:
      break;
  }
  if (n >= 30 && n <= 37) {
    AnyParam = true;
    FgInSequence = true;
    AnsiFgIndex = static_cast<uint8_t>(n - 30);
    SetFg(console, Bold ? Brightened(AnsiFgIndex, Blink) : Plain(AnsiFgIndex, Blink));
    FgSet = true;
  } else if (n >= 40 && n <= 47) {
    AnyParam = true;
    SetBg(console, NormalColourMap[n - 40]);
    BgSet = true;
  }
}

void LocalInterpreter::SettleColours(platform::Console& console) {
  if (ResetSeen) {
    if (!FgSet && !BgSet) {
      AnsiFgIndex = kAnsiWhite;
      SetFg(console, colour::kLightGrey);
      SetBg(console, colour::kBlack);
    }
    if (BgSet && !FgSet) {
      AnsiFgIndex = kAnsiWhite;
      SetFg(console, colour::kLightGrey);
    }
    if (Bold && !FgSet) SetFg(console, Brightened(AnsiFgIndex, false));
    if (Blink && !FgSet) SetFg(console, Plain(AnsiFgIndex, true));
    if (Blink && Bold && !FgSet) SetFg(console, Brightened(AnsiFgIndex, true));
    if (FgSet && !BgSet) SetBg(console, colour::kBlack);
  }
  // A sequence without a colour of its own brightens the current one.
  if (!AnyParam) SetFg(console, Brightened(AnsiFgIndex, false));
  if (Bold && !FgInSequence) SetFg(console, Brightened(AnsiFgIndex, false));
  if (Blink && Bold) SetFg(console, Brightened(AnsiFgIndex, true));
  if (Blink && !Bold) SetFg(console, Plain(AnsiFgIndex, true));
}

// A move that would leave the window is not made at all.
void LocalInterpreter::MoveCursor(platform::Console& console, uint8_t command,
                                  const Parameters& p) {
  const int col = console.WhereX();
  const int row = console.WhereY();
  const int count = p.Count();
  switch (command) {
    case 'A':
      if (row - count >= 1) console.GotoXY(col, row - count);
      break;
    case 'B':
      if (row + count <= platform::Console::kRows) console.GotoXY(col, row + count);
      break;
    case 'C':
      if (col + count <= platform::Console::kColumns) console.GotoXY(col + count, row);
      break;
    default:
      if (col - count >= 1) console.GotoXY(col - count, row);
      break;
  }
}

// The console ignores a position outside the window.
void LocalInterpreter::PlaceCursor(platform::Console& console, const Parameters& p) {
  console.GotoXY(p.has_column ? p.column : 1, p.Count());
}

// Anything the repertoire lacks is shown as text.
void LocalInterpreter::ShowAsText(platform::Console& console) {
  console.Write(EscapeBuffer);
  console.LineBreak();
}

}  // namespace term
