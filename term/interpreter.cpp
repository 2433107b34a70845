// SPDX-License-Identifier: MIT
#include "term/interpreter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/colour.h"

namespace term {

namespace colour = platform::colour;

namespace {

constexpr size_t kNowhere = std::string_view::npos;
constexpr uint8_t kDel = 0x7F;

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

// A digit's value; above 9 for anything else.
constexpr unsigned Digit(char c) {
  return static_cast<unsigned>(static_cast<uint8_t>(c) - '0');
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

constexpr std::array<bool, 100> kPlainColour = [] {
  std::array<bool, 100> plain{};
  for (unsigned n = 0; n < plain.size(); ++n) plain[n] = IsPlainColourNumber(n);
  return plain;
}();

// The console acts on BEL, BS, LF and CR and shows every other byte.
constexpr bool ConsoleShows(uint8_t c) {
  return c != '\a' && c != '\b' && c != '\n' && c != '\r';
}

}  // namespace

// What a cursor sequence says, read once. Numbers are one or two digits: a
// third digit starts the next number.
struct LocalInterpreter::Parameters {
  // The number right after the "[": a cursor count or the row of a position.
  int first = 0;
  size_t first_width = 0;  // 0: no digit there
  // The column of a position: read right after the row and one separator,
  // wherever that falls, and only when it starts before the last character.
  int column = 0;
  bool has_column = false;

  // Reads what the command (the sequence's last character) looks at.
  Parameters(std::string_view buf, uint8_t command) {
    first = NumberAt(buf, 1, first_width);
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

  // A cursor move without a count moves by one.
  int Count() const { return first_width == 0 ? 1 : first; }
};

// The numbers of a colour sequence, in order.
struct LocalInterpreter::Numbers {
  // A 255-character sequence holds at most 128. Only the first count are
  // set: clearing the rest would cost more than reading the sequence.
  std::array<uint8_t, 128> n;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  size_t count = 0;

  Numbers() = default;
  // Every character from the one after the "[" is a digit of a number or
  // passed over.
  explicit Numbers(std::string_view sequence) {
    for (size_t pos = 1; pos < sequence.size();) {
      unsigned v = Digit(sequence[pos++]);
      if (v > 9) continue;
      if (pos < sequence.size() && Digit(sequence[pos]) <= 9) v = v * 10 + Digit(sequence[pos++]);
      Add(v);
    }
  }
  void Add(unsigned v) {
    if (count < n.size()) n[count++] = static_cast<uint8_t>(v);
  }
};

// The colours one colour sequence works on, and what its numbers have said
// so far. The interpreter's colours are copied in before the numbers are
// read and back once they are settled: meanwhile they stay in registers, and
// a plain colour change that turns out to be none leaves nothing to undo.
struct LocalInterpreter::Colours : Pen {
  explicit Colours(const Pen& pen) : Pen(pen) {}

  bool ResetSeen = false;
  bool AnyParam = false;
  bool FgInSequence = false;
  bool FgSet = false;
  bool BgSet = false;
  // Not yet given to the console.
  bool fg_changed = false;
  bool bg_changed = false;

  // The colours alone, for the next sequence to start from.
  Colours Held() const { return Colours(static_cast<const Pen&>(*this)); }

  // What a colour change depends on, in five bits.
  uint8_t PenBits() const {
    return static_cast<uint8_t>((Bold ? 1 : 0) | (Blink ? 2 : 0) | AnsiFgIndex << 2);
  }
  ColourChangeCache::Outcome Outcome() const {
    return {PenBits(), AttrFg, AttrBg, fg_changed, bg_changed};
  }
  // A change looked up: as if its numbers had been read again.
  void Repeat(const ColourChangeCache::Outcome& o, platform::Console& console) {
    Bold = (o.pen & 1) != 0;
    Blink = (o.pen & 2) != 0;
    AnsiFgIndex = static_cast<uint8_t>(o.pen >> 2);
    fg_changed = o.fg_shown;
    bg_changed = o.bg_shown;
    if (fg_changed) AttrFg = o.fg;
    if (bg_changed) AttrBg = o.bg;
    Show(console);
  }

  // The console is given the colours once, when the numbers are read: only
  // the last foreground and background set count.
  void SetFg(uint8_t colour) {
    AttrFg = colour;
    fg_changed = true;
  }
  void SetBg(uint8_t colour) {
    AttrBg = colour;
    bg_changed = true;
  }
  void Show(platform::Console& console) const {
    if (fg_changed) console.TextColor(AttrFg);
    if (bg_changed) console.TextBackground(AttrBg);
  }

  // A number other than 2 (which clears the window); one it does not know
  // changes nothing.
  void Take(unsigned n) {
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
      SetFg(Bold ? Brightened(AnsiFgIndex, Blink) : Plain(AnsiFgIndex, Blink));
      FgSet = true;
    } else if (n >= 40 && n <= 47) {
      AnyParam = true;
      SetBg(NormalColourMap[n - 40]);
      BgSet = true;
    }
  }

  // After a reset: what the sequence did not set goes back to light grey on
  // black, then bold and blink brighten or blink the foreground.
  void SettleAfterReset() {
    if (!FgSet && !BgSet) {
      AnsiFgIndex = kAnsiWhite;
      SetFg(colour::kLightGrey);
      SetBg(colour::kBlack);
    }
    if (BgSet && !FgSet) {
      AnsiFgIndex = kAnsiWhite;
      SetFg(colour::kLightGrey);
    }
    if (Bold && !FgSet) SetFg(Brightened(AnsiFgIndex, false));
    if (Blink && !FgSet) SetFg(Plain(AnsiFgIndex, true));
    if (Blink && Bold && !FgSet) SetFg(Brightened(AnsiFgIndex, true));
    if (FgSet && !BgSet) SetBg(colour::kBlack);
  }

  // The rules that settle the colours once every number is taken.
  void Settle() {
    if (ResetSeen) SettleAfterReset();
    // A sequence without a colour of its own brightens the current one.
    if (!AnyParam) SetFg(Brightened(AnsiFgIndex, false));
    if (Bold && !FgInSequence) SetFg(Brightened(AnsiFgIndex, false));
    if (Blink && Bold) SetFg(Brightened(AnsiFgIndex, true));
    if (Blink && !Bold) SetFg(Plain(AnsiFgIndex, true));
  }
};

Effect LocalInterpreter::Step(platform::Console& console, std::string_view s, Entry entry,
                              uint8_t& fg, uint8_t& bg) {
  Effect e;
  const auto c = static_cast<uint8_t>(s[0]);
  if ((RoleOf(s[0]) & kActsAtOnce) != 0) {
    if (c == kEsc && s.size() > 1 && s[1] == '[') {
      Begin(console, s, entry, fg, bg, e);
    } else {
      AtOnce(console, c, e);
    }
  } else if (!InEscape) {
    if (c >= ' ' && c != kDel) {
      Run(console, s, fg, bg, e);
    } else {
      e.kind = ConsoleShows(c) ? Effect::Kind::kControlGlyph : Effect::Kind::kControl;
      e.wrapped = ConsoleShows(c) && console.WhereX() == platform::Console::kColumns;
      e.length = 1;
      console.Write(c);
    }
  } else if (AfterEsc && c != '[') {
    DropPair(console, e);
  } else if (AfterEsc) {
    Open(console, s, 0, entry, fg, bg, e);
  } else {
    Collect(console, s, 0, kNowhere, entry, fg, bg, e);
  }
  e.bold = pen_.Bold;
  return e;
}

// ESC and "[": the usual start of a sequence, as its two steps would take it.
void LocalInterpreter::Begin(platform::Console& console, std::string_view s, Entry entry,
                             uint8_t& fg, uint8_t& bg, Effect& e) {
  if (EscapeBuffer.empty()) {
    // A plain colour change starts a run.
    Run(console, s, fg, bg, e);
    if (e.length != 0) return;
  }
  Open(console, s, 1, entry, fg, bg, e);
}

// The "[" at s[bracket], after an ESC: a sequence starts there, or one a CR
// suspended goes on, the "[" kept in it.
void LocalInterpreter::Open(platform::Console& console, std::string_view s, size_t bracket,
                            Entry entry, uint8_t& fg, uint8_t& bg, Effect& e) {
  InEscape = true;
  AfterEsc = false;
  size_t from = bracket;
  if (!EscapeBuffer.empty()) {
    EscapeBuffer.Append("[");
    from = kNowhere;
  }
  Collect(console, s, bracket + 1, from, entry, fg, bg, e);
}

// The numbers are taken as they are read; the console is given the colours
// at the end.
size_t LocalInterpreter::PlainColourChange(platform::Console& console, std::string_view s,
                                           Colours& pen) {
  if (s.size() < 4 || s[1] != '[') return 0;
  Colours c = pen.Held();
  // Far inside the 255 characters a sequence may keep.
  const size_t limit = std::min(s.size(), size_t{64});
  for (size_t i = 2; i < limit;) {
    unsigned n = Digit(s[i]);
    if (n > 9) break;
    if (++i < limit && Digit(s[i]) <= 9) n = n * 10 + Digit(s[i++]);
    if (!kPlainColour[n] || i >= limit) break;
    c.Take(n);
    if (s[i] == 'm') {
      c.Settle();
      c.Show(console);
      pen = c;
      return i + 1;
    }
    if (s[i++] != ';') break;
  }
  return 0;
}

size_t LocalInterpreter::NewColourChange(platform::Console& console, std::string_view s,
                                         Colours& pen, const ColourChangeCache::Key& key) {
  const size_t n = PlainColourChange(console, s, pen);
  if (n != 0 && key.length != 0) cache_.Keep(key, pen.Outcome());
  return n;
}

// Inline in the run, which it serves for every colour change; a change not
// seen before is read out of line.
inline size_t LocalInterpreter::ColourChange(platform::Console& console, std::string_view s,
                                             Colours& pen) {
  const ColourChangeCache::Key key = ColourChangeCache::KeyOf(s, pen.PenBits());
  if (key.length != 0) {
    if (const ColourChangeCache::Outcome* known = cache_.Find(key)) {
      pen.Repeat(*known, console);
      return key.length;
    }
  }
  return NewColourChange(console, s, pen, key);
}

// Glyphs along the row and the plain colour changes among them, up to
// anything else, the glyph that would go in column 80 or the end of s. In
// column 80 the glyph there is a step of its own, which wraps.
void LocalInterpreter::Run(platform::Console& console, std::string_view s, uint8_t& fg, uint8_t& bg,
                           Effect& e) {
  e.kind = Effect::Kind::kGlyphs;
  if (console.WhereX() == platform::Console::kColumns && s[0] != static_cast<char>(kEsc)) {
    e.length = static_cast<uint32_t>(console.WriteGlyphs(s.substr(0, 1)));
    e.wrapped = true;
    return;
  }
  // A sequence cut short by a CR is taken up by the next one.
  const bool changes_colours = EscapeBuffer.empty();
  Colours pen(pen_);
  bool changed = false;
  size_t i = 0;
  for (;;) {
    const auto room = static_cast<size_t>(platform::Console::kColumns - console.WhereX());
    i += console.WriteGlyphs(std::string_view(s.data() + i, std::min(room, s.size() - i)));
    if (i == s.size() || s[i] != static_cast<char>(kEsc) || !changes_colours) break;
    const size_t n = ColourChange(console, s.substr(i), pen);
    if (n == 0) break;
    changed = true;
    i += n;
  }
  if (changed) {
    InEscape = false;
    AfterEsc = false;
    KeepColours(pen, fg, bg);
  }
  e.length = static_cast<uint32_t>(i);
}

// Form feed, tab and ESC act at once, even in the middle of a sequence.
void LocalInterpreter::AtOnce(platform::Console& console, uint8_t c, Effect& e) {
  e.length = 1;
  e.in_escape = InEscape;
  if (c == kFormFeed) {
    console.ClrScr();
    e.kind = Effect::Kind::kClear;
    e.cleared = true;
  } else if (c == kTab) {
    // Blanks up to the next multiple of 8; from column 80 the first of
    // them wraps.
    const int col = console.WhereX();
    e.kind = Effect::Kind::kTab;
    e.blanks = static_cast<uint8_t>(8 - col % 8);
    e.wrapped = col == platform::Console::kColumns;
    console.Write(std::string_view("        ", e.blanks));
  } else {
    // A second ESC starts over but keeps what was collected.
    InEscape = true;
    AfterEsc = true;
    e.kind = Effect::Kind::kEscape;
  }
}

// Not a control sequence: the ESC shows as its glyph, the character after it
// is lost.
void LocalInterpreter::DropPair(platform::Console& console, Effect& e) {
  pen_.Bold = false;
  pen_.Blink = false;
  InEscape = false;
  EscapeBuffer.Clear();
  e.kind = Effect::Kind::kPairDropped;
  e.length = 1;
  e.wrapped = console.WhereX() == platform::Console::kColumns;
  console.Write(kEsc);
}

// Inside a sequence the bytes up to the next that ends or suspends it, or
// acts at once, are taken in one piece. A sequence that ends in the input
// it began in is read there; only one cut short is kept for the next step.
void LocalInterpreter::Collect(platform::Console& console, std::string_view s, size_t pos,
                               size_t bracket, Entry entry, uint8_t& fg, uint8_t& bg, Effect& e) {
  const uint8_t ends = entry == Entry::kText ? kEndsThroughText : kEndsThroughChar;
  const uint8_t stops = kActsAtOnce | kSuspends | ends;
  size_t j = pos;
  while (j < s.size() && (RoleOf(s[j]) & stops) == 0) ++j;
  const size_t from = bracket == kNowhere ? pos : bracket;
  if (j == s.size() || (RoleOf(s[j]) & ends) == 0) {
    // The sequence goes on in a later step; a CR suspends it: the next one
    // is appended to it.
    const bool suspends = j < s.size() && (RoleOf(s[j]) & kSuspends) != 0;
    if (suspends) {
      ++j;
      InEscape = false;
    }
    EscapeBuffer.Append(s.substr(from, j - from));
    e.kind = Effect::Kind::kCollected;
    e.length = static_cast<uint32_t>(j);
    return;
  }
  const std::string_view whole = s.substr(from, j + 1 - from);
  std::string_view sequence;
  bool final_kept = true;
  if (EscapeBuffer.empty() && whole.size() <= EscapeText::kCapacity) {
    sequence = whole;
  } else {
    final_kept = EscapeBuffer.Append(whole) == whole.size();
    sequence = EscapeBuffer.view();
  }
  InEscape = false;
  // The last character kept decides, even when a full buffer has dropped the
  // one that ended the sequence.
  CarryOut(console, sequence, e, fg, bg);
  EscapeBuffer.Clear();
  e.kind = Effect::Kind::kSequence;
  e.length = static_cast<uint32_t>(j + 1);
  e.final = static_cast<uint8_t>(s[j]);
  e.sequence = final_kept ? sequence.substr(0, sequence.size() - 1) : sequence;
}

// What arrives beyond the 255 characters is dropped.
size_t EscapeText::Append(std::string_view s) {
  const size_t n = std::min(s.size(), kCapacity - size_);
  std::memcpy(chars_.data() + size_, s.data(), n);
  size_ = static_cast<uint8_t>(size_ + n);
  return n;
}

void LocalInterpreter::InterpretChar(platform::Console& console, uint8_t c, uint8_t& fg,
                                     uint8_t& bg) {
  const auto ch = static_cast<char>(c);
  Step(console, std::string_view(&ch, 1), Entry::kChar, fg, bg);
}

void LocalInterpreter::InterpretChars(platform::Console& console, std::string_view s, uint8_t& fg,
                                      uint8_t& bg) {
  while (!s.empty()) s.remove_prefix(Step(console, s, Entry::kChar, fg, bg).length);
}

void LocalInterpreter::InterpretText(platform::Console& console, std::string_view s, uint8_t& fg,
                                     uint8_t& bg) {
  while (!s.empty()) s.remove_prefix(Step(console, s, Entry::kText, fg, bg).length);
}

void LocalInterpreter::ResetInterpreter() {
  InEscape = false;
  EscapeBuffer.Clear();
  pen_.Bold = false;
  pen_.Blink = false;
}

LocalInterpreter::Held LocalInterpreter::held() const {
  Held h;
  static_cast<Pen&>(h) = pen_;
  h.InEscape = InEscape;
  h.AfterEsc = AfterEsc;
  h.EscapeBuffer = EscapeBuffer.view();
  return h;
}

void LocalInterpreter::CarryOut(platform::Console& console, std::string_view sequence, Effect& e,
                                uint8_t& fg, uint8_t& bg) {
  const auto command = static_cast<uint8_t>(sequence.back());
  if (command == 'm' || command == 'J') {
    SelectColours(console, Numbers(sequence), e, fg, bg);
    return;
  }
  const Parameters p(sequence, command);
  switch (command) {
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
      e.wrapped = ShowAsText(console, sequence);
      break;
  }
}

void LocalInterpreter::KeepColours(const Colours& c, uint8_t& fg, uint8_t& bg) {
  pen_ = static_cast<const Pen&>(c);
  fg = pen_.AttrFg;
  bg = pen_.AttrBg;
}

// "m" and "J" alike: each number in turn, then the rules that settle the
// colours; the result is handed back.
void LocalInterpreter::SelectColours(platform::Console& console, const Numbers& numbers, Effect& e,
                                     uint8_t& fg, uint8_t& bg) {
  Colours c(pen_);
  for (size_t i = 0; i < numbers.count; ++i) {
    if (numbers.n[i] == 2) {
      // The blanks take the colours set so far.
      c.Show(console);
      console.ClrScr();
      e.cleared = true;
      c.AnyParam = true;
    } else {
      c.Take(numbers.n[i]);
    }
  }
  c.Settle();
  c.Show(console);
  KeepColours(c, fg, bg);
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

// Anything the repertoire lacks is shown as text; true when a glyph of it
// was written in column 80.
bool LocalInterpreter::ShowAsText(platform::Console& console, std::string_view sequence) {
  bool wrapped = false;
  for (const char ch : sequence) {
    const auto c = static_cast<uint8_t>(ch);
    wrapped = wrapped || (ConsoleShows(c) && console.WhereX() == platform::Console::kColumns);
    console.Write(c);
  }
  console.LineBreak();
  return wrapped;
}

}  // namespace term
